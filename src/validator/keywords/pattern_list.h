#pragma once
// What "pattern", "patternProperties" and "additionalProperties" share: the
// engine the options choose, patterns compiled through the build's cache,
// the compile error of a refused pattern, the error of a match the engine
// could not answer, and the (pattern, subschema) list of
// "patternProperties".
//
// A match that gets no answer (a backtracking limit reached, an engine
// fault) fails the keyword that asked, with an error naming the engine's
// reason: a subschema is never skipped because its pattern could not be
// decided.

#include <cstdint>      // std::uint8_t
#include <expected>     // std::expected
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "validator/compiler/context.h"
#include "validator/node.h"
#include "validator/pattern/engine.h"
#include "validator/pattern/matcher.h"

namespace varnitel {

/// The engine settings of the build's options.
PatternEngine pattern_engine_of(const CompilerConfig& config);

/// `pattern` compiled for the engine the options choose, through the
/// build's cache; empty when it is invalid or refused.
SharedPattern compile_schema_pattern(const CompileContext& context, std::string_view pattern);

/// The compile error of a pattern that is invalid or refused: a Format
/// "regex" error whose instance is the pattern text, at `schema_path`, with
/// no evaluation path.
ErrorPtr refused_pattern_error(const Location& schema_path, std::string_view pattern);

/// The error of a match that got no answer: RegexEngine (the engine's limit
/// text) for an engine error, PatternEvaluation ("Regex engine failed to
/// evaluate pattern '<pattern>'") for a failure.
ErrorPtr unanswered_match_error(PatternMatchError reason, std::string_view pattern, const Json& instance,
                                const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                                const Location& location);

/// One member of "patternProperties": its matcher and its subschema, which
/// sits at patternProperties/<pattern>.
struct PatternEntry {
  PatternMatcher matcher;
  const SchemaNode* node;
  std::string pattern;  // as written, for the errors of unanswered matches
  std::optional<AbsoluteUri> absolute_location;  // of the node's location
};

/// The error of a member whose name `entry`'s pattern could not decide:
/// schema path and absolute location the pattern's, the name as instance,
/// the member's instance path.
ErrorPtr unanswered_member_error(const PatternEntry& entry, PatternMatchError reason, std::string_view name,
                                 const LazyLocation& object_path, const LazyEvaluationPath* evaluation_path);

enum class PatternListRule : std::uint8_t {
  /// "patternProperties" alone: literal matchers only when every pattern is
  /// literal, else every pattern on the engine; a refused pattern is
  /// reported at patternProperties/<pattern>.
  AllLiteralOrEngine,
  /// Inside "additionalProperties": each pattern literal when it can be; a
  /// refused pattern is reported at patternProperties.
  EachLiteralIfPossible,
};

/// The entries of the "patternProperties" object `patterns` (in name
/// order) of the schema object compiled in `context`: each pattern, then
/// its subschema; the first error ends the list.
std::expected<std::vector<PatternEntry>, ErrorPtr> compile_pattern_list(const CompileContext& context,
                                                                        const Json& patterns, PatternListRule rule);

}  // namespace varnitel
