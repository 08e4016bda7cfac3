/*
 * Reduces a parameter's recorded entries to keyword and example counts, derives its coverage class
 * from them, and formats status patterns and percentages for the reports.
 */
#include "openapi/reports/walk.h"

namespace varnitel::reports {

ParameterTally tally_parameter(const Parameter& parameter) noexcept {
  ParameterTally tally;
  for (const auto& [path, entry] : parameter.keywords()) {
    // A "/$ref" keyword fails this test and the example test below, so it is counted nowhere.
    if (entry.kind == EntryKind::Keyword && !is_root_ref(path)) {
      tally.keywords += 1;
      if (keyword_covered(entry)) tally.covered_keywords += 1;
    } else if (entry.kind == EntryKind::Example) {
      tally.examples += 1;
      if (entry.valid > 0) tally.seen_examples += 1;
    }
  }
  return tally;
}

ParameterClass classify_parameter(const Parameter& parameter) noexcept {
  // Hits must be checked first: a parameter without keywords has 0 of 0 covered and would
  // otherwise pass as Covered without being sent.
  if (parameter_hits(parameter) == 0) return ParameterClass::Missed;
  return tally_parameter(parameter).all_keywords_covered() ? ParameterClass::Covered : ParameterClass::Partial;
}

std::string status_text(const StatusPattern& pattern) {
  std::string text(3, 'X');
  for (std::size_t i = 0; i < 3; ++i)
    if (pattern.positions[i].is_digit) text[i] = static_cast<char>('0' + pattern.positions[i].digit % 10);
  return text;
}

std::optional<double> coverage_percent(std::uint64_t covered, std::uint64_t total) noexcept {
  if (total == 0) return std::nullopt;
  return static_cast<double>(covered) / static_cast<double>(total) * 100.0;
}

}  // namespace varnitel::reports
