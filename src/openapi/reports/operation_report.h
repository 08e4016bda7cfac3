#pragma once
// The report of one operation: its hits, its parameter and request-body
// rows with the keywords not yet covered, its declared responses with the
// body keywords reached or violated, the undeclared statuses seen, the
// recorded errors and the reasons it might be unreachable.
//
// These are the records the JSON report writes and the binding turns into
// dicts; fields stand in the order of the dict keys. A report borrows its
// texts (path, operation id, schema paths, media types, errors) from the
// map, so it lives only while the map does; only `method` is owned, because
// a single-operation lookup keeps the caller's own spelling ("get").

#include <cstdint>      // std::uint8_t, std::uint64_t
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "lumvex/map.h"
#include "openapi/routing/path_template.h"

namespace varnitel {

struct Operation;
struct OperationsMap;
/// path, query, header, cookie, body, form_data (openapi/parameters/parameter.h, with
/// `location_text`).
enum class ParameterLocation : std::uint8_t;

// Coverage figures in their three shapes. `percent` is covered (or
// reached) ÷ total × 100, the division first; none when total is 0.

struct CountCoverage {
  std::uint64_t covered = 0;
  std::uint64_t total = 0;
  std::optional<double> percent;
};

struct PartialCoverage {
  std::uint64_t covered = 0;
  std::uint64_t partial = 0;
  std::uint64_t total = 0;
  std::optional<double> percent;
};

struct ReachCoverage {
  std::uint64_t reached = 0;
  std::uint64_t violated = 0;
  std::uint64_t total = 0;
  std::optional<double> percent;
};

/// Fills in `percent` from the counters.
void finish_coverage(CountCoverage& figure) noexcept;
void finish_coverage(PartialCoverage& figure) noexcept;
void finish_coverage(ReachCoverage& figure) noexcept;

struct OperationCoverage {
  PartialCoverage parameters;
  PartialCoverage keywords;
  CountCoverage examples;
  CountCoverage responses;
  ReachCoverage response_keywords;
};

struct OperationWarning {
  enum class Kind : std::uint8_t { Shadowed = 0, Unroutable = 1 };
  Kind kind = Kind::Shadowed;
  std::string_view by;  // Shadowed: the template that takes its requests
  UnroutableReason reason = UnroutableReason::MultipleParamsInSegment;  // Unroutable
};

/// "shadowed", "unroutable".
std::string_view warning_type_text(OperationWarning::Kind kind) noexcept;

enum class KeywordState : std::uint8_t { Full = 0, Partial = 1, Miss = 2, Unsupported = 3 };

/// "full", "partial", "miss", "unsupported".
std::string_view keyword_state_text(KeywordState state) noexcept;

/// "invalid_pattern", "untraceable_media_type", "not_checked".
std::string_view unsupported_reason_text(UnsupportedReason reason) noexcept;

/// A keyword of a parameter row that is not covered. Partial rows carry
/// both counts (either may be 0); miss and unsupported rows none;
/// unsupported rows their reason.
struct KeywordReport {
  std::string_view schema_path;
  KeywordState state = KeywordState::Miss;
  std::optional<std::uint64_t> valid;
  std::optional<std::uint64_t> invalid;
  std::optional<UnsupportedReason> reason;
};

struct ParameterReport {
  ParameterLocation location{};
  /// Request-body rows (location body) are named by `media_type`, others
  /// by `name`; the text is in `name` either way.
  bool is_media_type = false;
  std::string_view name;
  std::uint64_t hits = 0;
  PartialCoverage coverage;
  std::vector<KeywordReport> keywords;  // by schema path
};

enum class BodyKeywordState : std::uint8_t { NotReached = 0, Conforming = 1, Violating = 2, Mixed = 3 };

/// "not_reached", "conforming", "violating", "mixed".
std::string_view body_keyword_state_text(BodyKeywordState state) noexcept;

/// A body keyword that failed at least once (violating or mixed).
struct BodyKeywordReport {
  std::string_view schema_path;
  BodyKeywordState state = BodyKeywordState::Violating;
  std::uint64_t valid = 0;
  std::uint64_t invalid = 0;
};

struct BodyReport {
  std::string_view media_type;
  std::uint64_t hits = 0;  // bodies matched to the media type
  ReachCoverage coverage;
  std::vector<BodyKeywordReport> keywords;  // by schema path
};

struct ResponseReport {
  std::string status;  // "200", "2XX", "default", or an undeclared code "418"
  std::uint64_t hits = 0;
  std::optional<float> avg_elapsed_ms;  // only with hits
  std::vector<BodyReport> bodies;
};

struct OperationReport {
  std::string method;
  std::string_view path;
  std::optional<std::string_view> operation_id;
  std::uint64_t hits = 0;
  std::vector<OperationWarning> warnings;
  OperationCoverage coverage;
  std::vector<ParameterReport> parameters;
  std::vector<ResponseReport> responses;  // declared, then default
  std::vector<ResponseReport> unexpected_responses;
  std::vector<std::string_view> errors;  // sorted by bytes
};

/// The report of `operation`, named by `method` and `path` as given (the
/// caller's texts; `path` must outlive the report).
OperationReport build_operation_report(std::string_view method, std::string_view path, const Operation& operation,
                                       std::optional<UnroutableReason> unroutable);

/// Every operation's report: path items in map order, operations in method
/// insertion order, each with its upper-case method name and template text.
std::vector<OperationReport> build_operation_reports(const OperationsMap& map);
std::vector<OperationReport> build_operation_reports(OperationsMap&&) = delete;  // reports borrow its texts

/// The report of the operation of `method` (any ASCII case, kept as given)
/// at the template text `path` (exact bytes, base path included; no
/// routing), or none.
std::optional<OperationReport> find_operation_report(const OperationsMap& map, std::string_view method,
                                                     std::string_view path);
std::optional<OperationReport> find_operation_report(OperationsMap&&, std::string_view,
                                                     std::string_view) = delete;

}  // namespace varnitel
