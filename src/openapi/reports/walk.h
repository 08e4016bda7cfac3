#pragma once
// What every report reads the same way: the walk over all operations, the
// covered rule of a keyword entry, and the tally of one parameter. Keeping
// one copy here is what keeps the statistic, the gap lists and the four
// reports from disagreeing about a parameter.
//
// The reports and the gap lists count a parameter as hit by its hit count,
// which the recorder raises for every interaction that carried a value; the
// statistic, and the page's metric cards that show it, count it hit once a
// value was traced (its root schema entry has an outcome): a body that could
// not be decoded raises the hit count but gives the schema nothing to judge.

#include <cstdint>      // std::uint64_t
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <variant>      // std::visit

#include "openapi/operations/operations_map.h"

namespace varnitel::reports {

/// Calls `visit(method, template_text, operation)` for every operation:
/// path items in map order, operations in method insertion order.
template <class Visit>
void for_each_operation(const OperationsMap& map, Visit&& visit) {
  for (const PathEntry& entry : map.paths)
    walk_path_item(entry.item, [&](HttpMethod method, const Operation& operation) {
      visit(method, std::string_view(entry.text), operation);
    });
}

inline std::uint64_t parameter_hits(const Parameter& parameter) noexcept {
  return std::visit([](const auto& record) { return record.hits; }, parameter.record);
}

inline double parameter_fully_covered_at(const Parameter& parameter) noexcept {
  return std::visit([](const auto& record) { return record.fully_covered_at; }, parameter.record);
}

/// Whether a value of the parameter was traced: its root schema entry
/// counted a Passed or a Failed outcome, or a value whose verdict hangs on
/// a pattern no engine runs (counted neither way at the root).
inline bool parameter_traced(const Parameter& parameter) noexcept {
  const KeywordEntry* root = parameter.keywords().find("");
  return root != nullptr && root->kind == EntryKind::Node &&
         (root->valid > 0 || root->invalid > 0 || root->not_applicable > 0);
}

/// The text a report names a parameter by: its name, or for a request body
/// (either document shape) the media type it stands for.
inline std::string_view parameter_report_name(const Parameter& parameter) noexcept {
  if (const BodyParameter* body = parameter.body()) return body->media_type;
  return parameter.typed()->name;
}

/// The covered rule of a Keyword entry: both outcomes, or the one outcome
/// its satisfiability allows.
inline bool keyword_covered(const KeywordEntry& entry) noexcept {
  switch (entry.sat()) {
    case Satisfiability::NeedsValid:
      return entry.valid > 0;
    case Satisfiability::NeedsInvalid:
      return entry.invalid > 0;
    case Satisfiability::Both:
      break;
  }
  return entry.valid > 0 && entry.invalid > 0;
}

/// The root reference keyword is a hop, not a check: no report counts it.
inline bool is_root_ref(std::string_view path) noexcept { return path == "/$ref"; }

/// Keyword entries of one parameter's map ("/$ref" left out) and examples.
struct ParameterTally {
  std::uint64_t keywords = 0;
  std::uint64_t covered_keywords = 0;
  std::uint64_t examples = 0;
  std::uint64_t seen_examples = 0;

  bool all_keywords_covered() const noexcept { return covered_keywords == keywords; }
};

ParameterTally tally_parameter(const Parameter& parameter) noexcept;

enum class ParameterClass : std::uint8_t { Missed = 0, Partial = 1, Covered = 2 };

/// Missed: never hit. Covered: hit, and every counted keyword covered.
ParameterClass classify_parameter(const Parameter& parameter) noexcept;

/// The three characters of a status pattern ("200", "2XX", "XXX"), for
/// every pattern the document model accepts, "600" included.
std::string status_text(const StatusPattern& pattern);

/// The percentage of a figure: the division first, so 1 of 3 is
/// 33.33333333333333; none when `total` is 0.
std::optional<double> coverage_percent(std::uint64_t covered, std::uint64_t total) noexcept;

}  // namespace varnitel::reports
