// The pattern services of the three pattern keywords, and the pattern list
// of "patternProperties". Tested through the keywords in
// tests/cpp/validator/pattern/validator_pattern_keywords_test.cc.

#include "validator/keywords/pattern_list.h"

#include "validator/compiler/state.h"
#include "validator/pattern/analysis.h"

namespace varnitel {

// Turns schema patterns into matchers and builds the errors for patterns that do not compile or
// matches that give no answer. The build's options select a linear or a backtracking engine, and
// only the latter receives a backtrack limit. compile_pattern_list pairs a matcher, literal or
// engine-backed, with each compiled subschema; the unanswered_* functions serve later, during
// evaluation.
PatternEngine pattern_engine_of(const CompilerConfig& config) {
  PatternOptions options = config.pattern_options();
  if (options.linear()) return PatternEngine{PatternEngine::Linear{options.size_limit, options.dfa_size_limit}};
  return PatternEngine{PatternEngine::Backtracking{options.backtrack_limit, options.size_limit, options.dfa_size_limit}};
}

SharedPattern compile_schema_pattern(const CompileContext& context, std::string_view pattern) {
  return compile_pattern(*context.state().patterns, pattern, pattern_engine_of(context.config()));
}

ErrorPtr refused_pattern_error(const Location& schema_path, std::string_view pattern) {
  // The evaluation path and instance location are empty because no instance is being evaluated at
  // compile time.
  return format_error(schema_path, EvaluationPath(), empty_location(), Json::string(pattern), "regex");
}

ErrorPtr unanswered_match_error(PatternMatchError reason, std::string_view pattern, const Json& instance,
                                const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                                const Location& location) {
  // Only this branch carries the text of the reason; the fallback below names the pattern instead.
  if (is_engine_error(reason))
    return keyword_error(ValidationErrorKind::RegexEngine,
                         RegexEngineData{RegexEngineData::Stage::Run, 0, std::string(pattern_match_error_text(reason))},
                         instance, instance_path, evaluation_path, location);
  std::string message = "Regex engine failed to evaluate pattern '";
  message += pattern;
  message += '\'';
  return keyword_error(ValidationErrorKind::PatternEvaluation, std::move(message), instance, instance_path,
                       evaluation_path, location);
}

ErrorPtr unanswered_member_error(const PatternEntry& entry, PatternMatchError reason, std::string_view name,
                                 const LazyLocation& object_path, const LazyEvaluationPath* evaluation_path) {
  // The path is extended by the name: for an object at /a, an undecided member b is reported at
  // /a/b.
  ErrorPtr error = unanswered_match_error(reason, entry.pattern, Json::string(name), object_path.push(name),
                                          evaluation_path, entry.node->location());
  // Filled in here from the location computed at compile time, since the call above is not given
  // it.
  error->absolute_keyword_location = entry.absolute_location;
  return error;
}

std::expected<std::vector<PatternEntry>, ErrorPtr> compile_pattern_list(const CompileContext& context,
                                                                        const Json& patterns, PatternListRule rule) {
  CompileContext keyword = context.at_segment("patternProperties");
  // Stays true under EachLiteralIfPossible, so each pattern is analysed on its own below. If one
  // of two patterns is not literal, that rule sends just that one to the engine, while
  // AllLiteralOrEngine sends both.
  bool all_literal = true;
  if (rule == PatternListRule::AllLiteralOrEngine)
    for (const JsonMember& member : patterns.members())
      if (!analyse_pattern(member.name())) {
        all_literal = false;
        break;
      }
  std::vector<PatternEntry> entries;
  entries.reserve(patterns.size());
  for (const JsonMember& member : patterns.members()) {
    std::string_view pattern = member.name();
    CompileContext child = keyword.at_segment(pattern);
    std::optional<PatternKind> kind;
    if (all_literal) kind = analyse_pattern(pattern);
    std::optional<PatternMatcher> matcher;
    if (kind) {
      matcher.emplace(std::move(*kind));
    } else if (SharedPattern compiled = compile_schema_pattern(context, pattern)) {
      matcher.emplace(std::move(compiled));
    } else {
      bool at_pattern = rule == PatternListRule::AllLiteralOrEngine;
      return std::unexpected(refused_pattern_error(at_pattern ? child.location() : keyword.location(), pattern));
    }
    // Compiled after the pattern, so when both are bad the pattern's error is the one returned.
    auto node = compile_child(child, member.value);
    if (!node) return std::unexpected(std::move(node.error()));
    // Entries keep member order, and DeclaredPatternMatches stores indexes into such a list, so
    // reordering it afterwards would pair names with the wrong subschemas.
    entries.push_back(PatternEntry{std::move(*matcher), *node, std::string(pattern),
                                   child.absolute_keyword_location(child.location())});
  }
  return entries;
}

}  // namespace varnitel
