#pragma once
// What the tests have not exercised yet, as flat records that the binding
// turns into Python dicts: coverage gaps (operations never called,
// responses never received, parameters never sent, and for sent parameters
// the keywords not covered and the examples never matched) and uncovered
// keywords (of every parameter, sent or not).
//
// Texts are borrowed from the map: the records live while it does.

#include <cstdint>      // std::uint8_t
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "http/methods.h"
#include "lumvex/map.h"

namespace varnitel {

struct OperationsMap;
/// path, query, header, cookie, body, form_data (openapi/parameters/parameter.h, with
/// `location_text`).
enum class ParameterLocation : std::uint8_t;

enum class GapKind : std::uint8_t {
  OperationUnseen = 0,
  ResponseUncovered = 1,
  ParameterUncovered = 2,
  KeywordMiss = 3,
  KeywordNeedsValid = 4,
  KeywordNeedsInvalid = 5,
  ExampleUnseen = 6,
};

/// "operation_unseen", "response_uncovered", "parameter_uncovered",
/// "keyword_miss", "keyword_needs_valid", "keyword_needs_invalid",
/// "example_unseen".
std::string_view gap_kind_text(GapKind kind) noexcept;

/// "Normal", "Positive", "Negative".
std::string_view satisfiability_text(Satisfiability satisfiability) noexcept;

/// One gap. The dict carries "kind", "method" (`method_name`), "path", then
/// the fields of its kind, in this order:
/// - response_uncovered: "status_code";
/// - parameter_uncovered, example_unseen: "location", "parameter";
/// - the keyword kinds: "location", "parameter", "schema_path",
///   "satisfiability".
struct CoverageGap {
  GapKind kind = GapKind::OperationUnseen;
  HttpMethod method = HttpMethod::None;
  std::string_view path;
  std::string status_code;  // "404", "2XX" or "default"
  ParameterLocation location{};
  std::string_view parameter;  // name, or a request body's media type
  std::string_view schema_path;
  Satisfiability satisfiability = Satisfiability::Both;

  bool has_status_code() const noexcept { return kind == GapKind::ResponseUncovered; }
  bool has_parameter() const noexcept { return kind >= GapKind::ParameterUncovered; }
  bool has_schema_path() const noexcept { return kind >= GapKind::KeywordMiss && kind <= GapKind::KeywordNeedsInvalid; }
};

enum class UncoveredKeywordState : std::uint8_t { Miss = 0, NeedsInvalid = 1, NeedsValid = 2 };

/// "miss", "needs_invalid", "needs_valid".
std::string_view uncovered_keyword_state_text(UncoveredKeywordState state) noexcept;

/// One row; the dict's keys are the fields in order.
struct UncoveredKeyword {
  HttpMethod method = HttpMethod::None;
  std::string_view path;
  ParameterLocation location{};
  std::string_view parameter;
  std::string_view schema_path;
  UncoveredKeywordState state = UncoveredKeywordState::Miss;
  Satisfiability satisfiability = Satisfiability::Both;
};

/// Every gap, sorted by path, method name, kind, parameter and schema path
/// (bytes); equal gaps keep the order they were found in, so the response
/// gaps of one operation stay in response order with "default" last.
std::vector<CoverageGap> coverage_gaps(const OperationsMap& map);
std::vector<CoverageGap> coverage_gaps(OperationsMap&&) = delete;  // the gaps borrow its texts

/// Every Keyword entry but the root and "/$ref" that is not covered, of
/// every parameter; sorted by path, method name, parameter, schema path.
std::vector<UncoveredKeyword> uncovered_keywords(const OperationsMap& map);
std::vector<UncoveredKeyword> uncovered_keywords(OperationsMap&&) = delete;

}  // namespace varnitel
