// Coverage gaps and uncovered keywords: one walk each, then a stable sort
// on byte texts. Tested by tests/cpp/reports/reports_gaps_test.cc.

#include "openapi/reports/gaps.h"

#include <algorithm>  // std::stable_sort
#include <tuple>      // std::tuple

#include "openapi/reports/walk.h"

namespace varnitel {
namespace {

using reports::is_root_ref;
using reports::keyword_covered;

// The gap lists leave out the schema root along with the root reference.
bool is_listed_keyword(std::string_view path, const KeywordEntry& entry) noexcept {
  // Examples fail the kind test here, so add_operation_gaps can pick them up in its own branch.
  return entry.kind == EntryKind::Keyword && !path.empty() && !is_root_ref(path) && !keyword_covered(entry);
}

// Appends one operation's gaps in walk order: the operation itself, its declared responses, the
// default response, then its parameters. An unseen operation does not end the walk, so its unhit
// responses and parameters are listed beside it.
void add_operation_gaps(std::vector<CoverageGap>& gaps, HttpMethod method, std::string_view path,
                        const Operation& operation) {
  // The reference points into the vector and lasts only until the next gap is added, so callers
  // fill in the remaining fields at once.
  auto gap = [&](GapKind kind) -> CoverageGap& {
    CoverageGap& g = gaps.emplace_back();
    g.kind = kind;
    g.method = method;
    g.path = path;
    return g;
  };
  if (operation.hits == 0) gap(GapKind::OperationUnseen);
  for (const ResponseEntry& response : operation.responses)
    if (response.hits == 0) gap(GapKind::ResponseUncovered).status_code = reports::status_text(response.pattern);
  // Without the has_default test, an operation that declares no default response could be given a
  // gap for one.
  if (operation.has_default && operation.default_response.hits == 0)
    gap(GapKind::ResponseUncovered).status_code = "default";
  for (const Parameter& parameter : operation.parameters) {
    auto parameter_gap = [&](GapKind kind) -> CoverageGap& {
      CoverageGap& g = gap(kind);
      g.location = parameter.location;
      g.parameter = reports::parameter_report_name(parameter);
      return g;
    };
    // A parameter with no hits gets this single gap; going on would bury it under a gap for each
    // of its keywords.
    if (reports::parameter_hits(parameter) == 0) {
      parameter_gap(GapKind::ParameterUncovered);
      continue;
    }
    for (const auto& [key, entry] : parameter.keywords()) {
      if (is_listed_keyword(key, entry)) {
        // The valid count is looked at first: 3 valid and 0 invalid gives KeywordNeedsInvalid, 0
        // valid and 2 invalid gives KeywordNeedsValid, and 0 of both gives KeywordMiss.
        GapKind kind = entry.valid > 0     ? GapKind::KeywordNeedsInvalid
                       : entry.invalid > 0 ? GapKind::KeywordNeedsValid
                                           : GapKind::KeywordMiss;
        CoverageGap& g = parameter_gap(kind);
        g.schema_path = key;
        g.satisfiability = entry.sat();
      } else if (entry.kind == EntryKind::Example && entry.valid == 0) {
        // No schema path is set, so two unseen examples of one parameter give two gaps that differ
        // in nothing set here.
        parameter_gap(GapKind::ExampleUnseen);
      }
    }
  }
}

}  // namespace

std::string_view gap_kind_text(GapKind kind) noexcept {
  switch (kind) {
    case GapKind::OperationUnseen: return "operation_unseen";
    case GapKind::ResponseUncovered: return "response_uncovered";
    case GapKind::ParameterUncovered: return "parameter_uncovered";
    case GapKind::KeywordMiss: return "keyword_miss";
    case GapKind::KeywordNeedsValid: return "keyword_needs_valid";
    case GapKind::KeywordNeedsInvalid: return "keyword_needs_invalid";
    case GapKind::ExampleUnseen: return "example_unseen";
  }
  // Reached only by a value that matches no case; with no default label, compilers can warn when
  // an enumerator is left out.
  return "";
}

std::string_view satisfiability_text(Satisfiability satisfiability) noexcept {
  switch (satisfiability) {
    case Satisfiability::Both: return "Normal";
    case Satisfiability::NeedsValid: return "Positive";
    case Satisfiability::NeedsInvalid: return "Negative";
  }
  return "";
}

std::string_view uncovered_keyword_state_text(UncoveredKeywordState state) noexcept {
  switch (state) {
    case UncoveredKeywordState::Miss: return "miss";
    case UncoveredKeywordState::NeedsInvalid: return "needs_invalid";
    case UncoveredKeywordState::NeedsValid: return "needs_valid";
  }
  return "";
}

std::vector<CoverageGap> coverage_gaps(const OperationsMap& map) {
  std::vector<CoverageGap> gaps;
  reports::for_each_operation(map, [&](HttpMethod method, std::string_view path, const Operation& operation) {
    add_operation_gaps(gaps, method, path, operation);
  });
  // Methods compare by name, kinds by enumerator value, so reordering GapKind reorders the report.
  // Status codes are not in the key: an operation's uncovered responses tie, and the stable sort
  // keeps them as declared, the default last.
  std::stable_sort(gaps.begin(), gaps.end(), [](const CoverageGap& a, const CoverageGap& b) {
    auto key = [](const CoverageGap& g) {
      return std::tuple(g.path, method_name(g.method), g.kind, g.parameter, g.schema_path);
    };
    return key(a) < key(b);
  });
  return gaps;
}

std::vector<UncoveredKeyword> uncovered_keywords(const OperationsMap& map) {
  std::vector<UncoveredKeyword> rows;
  reports::for_each_operation(map, [&](HttpMethod method, std::string_view path, const Operation& operation) {
    for (const Parameter& parameter : operation.parameters)
      for (const auto& [key, entry] : parameter.keywords()) {
        // Parameter hits are not consulted, unlike in coverage_gaps: a parameter never sent still
        // yields a row for each listed keyword.
        if (!is_listed_keyword(key, entry)) continue;
        UncoveredKeywordState state = entry.valid > 0     ? UncoveredKeywordState::NeedsInvalid
                                      : entry.invalid > 0 ? UncoveredKeywordState::NeedsValid
                                                          : UncoveredKeywordState::Miss;
        rows.push_back({method, path, parameter.location, reports::parameter_report_name(parameter), key, state,
                        entry.sat()});
      }
  });
  // The state is left out of the key, so a parameter's rows run by schema path whatever they still
  // need.
  std::stable_sort(rows.begin(), rows.end(), [](const UncoveredKeyword& a, const UncoveredKeyword& b) {
    auto key = [](const UncoveredKeyword& k) {
      return std::tuple(k.path, method_name(k.method), k.parameter, k.schema_path);
    };
    return key(a) < key(b);
  });
  return rows;
}

}  // namespace varnitel
