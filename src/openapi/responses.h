#pragma once
// Declared responses: status patterns parsed from the keys of "responses",
// the entries recording counts against them, and undeclared statuses seen.

#include <array>        // std::array
#include <cstdint>      // std::int32_t, std::uint8_t, std::uint16_t, std::uint32_t
#include <expected>     // std::expected
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "openapi/content.h"
#include "openapi/spec_error.h"

namespace varnitel {

struct StatusPosition {
  bool is_digit = false;  // false: "X", any digit
  std::uint8_t digit = 0;
};

/// Hundreds, tens, units.
struct StatusPattern {
  std::array<StatusPosition, 3> positions{};

  /// Number of fixed digits, 0 to 3.
  int specificity() const noexcept;
  /// Every fixed position equals the matching decimal digit of `status`
  /// (the hundreds position against status / 100, so 1404 matches "X04"
  /// but not "4XX").
  bool matches(std::uint16_t status) const noexcept;
};

struct ResponseEntry {
  std::string description;
  std::vector<ContentEntry> content;
  /// Every key of its "content" as written, with a schema or without: the
  /// media types it declares, which a body of another type is warned of.
  std::vector<std::string> media_types;
  /// The content entry of "application/json", which the read on arrival
  /// finds without looking at the others; -1 for none.
  std::int32_t json_content = -1;
  double first_seen = 0.0;
  std::uint32_t hits = 0;
  float elapsed_sum = 0.0f;
  StatusPattern pattern;  // all "X" for the default response
};

struct UnexpectedResponse {
  std::uint16_t status_code = 0;
  double first_seen = 0.0;
  std::uint32_t hits = 0;
  float elapsed_sum = 0.0f;
};

/// Three bytes, each an ASCII digit or the upper-case "X".
///
///   parse_status_key("2XX") → 2, X, X
///   parse_status_key("2xx") → StatusKeyCharacter "x";  "20" → StatusKeyLength
std::expected<StatusPattern, SpecError> parse_status_key(std::string_view key);

/// Most fixed digits first; entries of equal specificity keep their order.
void sort_responses_by_specificity(std::vector<ResponseEntry>& responses);

/// "404", "2XX", "X0X"; the empty text when the hundreds digit is 0 or 6-9.
/// A static text: no allocation.
std::string_view status_pattern_text(const StatusPattern& pattern) noexcept;

}  // namespace varnitel
