#pragma once
// Which keyword checks the members of an object when several are folded
// into one validator. "additionalProperties" (unless true) stands for
// "properties" and "patternProperties", and for a "required" of one name
// beside "properties" alone; "properties" of at most 14 members stands for a
// "required" of two names. Each keyword that stands back and the keyword
// that takes its work over ask the same function here, so no name is
// checked twice or by nobody: a fold counts only where the keyword that
// takes the work is compiled by its built-in rule (not switched off by the
// vocabularies, not replaced by a custom keyword).

#include <expected>     // std::expected
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "json/value.h"
#include "validator/compiler/context.h"

namespace varnitel {

/// The member a caller sets on a schema object whose "patternProperties"
/// lost names it could not compile (the OpenAPI compilation takes a pattern
/// no engine runs out and compiles the schema again): an object of those
/// names and their subschemas. Such a pattern might match any name, so no
/// member of the object is known to be additional, nor left unevaluated by
/// it: there "additionalProperties" builds nothing, the member's own
/// validator judges the members it might have judged, undecided where
/// nobody can tell (refused_patterns.cc), and the object's property record
/// takes every member it does not otherwise evaluate as perhaps evaluated
/// (property_evaluation.h). The names start with a NUL, which no
/// description means as a keyword.
inline constexpr char kRefusedPatternsText[] = "\0refused patternProperties";
inline constexpr std::string_view kRefusedPatternsMember(kRefusedPatternsText, sizeof kRefusedPatternsText - 1);
/// The member (the pattern's text) a caller sets in place of a "pattern"
/// it took out: a string is undecided there.
inline constexpr char kRefusedPatternText[] = "\0refused pattern";
inline constexpr std::string_view kRefusedPatternMember(kRefusedPatternText, sizeof kRefusedPatternText - 1);

/// The subschemas `schema`'s mark of refused names lists, compiled at
/// <mark>/<name> (<mark>/<index> for a bare list): none without a mark, an
/// empty list for a mark that lists none (names whose subschemas nobody
/// knows).
std::expected<std::optional<std::vector<const SchemaNode*>>, ErrorPtr> compile_refused_subschemas(
    const CompileContext& context, const Json& schema);

/// The refused names' texts, in the order of their subschemas: each names
/// an unknown a run may answer (undecided.h); empty for a bare list.
std::vector<std::string> refused_pattern_texts(const Json& schema);

/// Whether "additionalProperties" of `schema` applies "properties" and
/// "patternProperties" itself: it is present, not `true`, no pattern was
/// refused beside it, and compiled here by its built-in rule. Any value but `true` takes the branch of a
/// subschema or of `false`, so this is the one test for both sides.
bool additional_properties_stands_in(const CompileContext& context, const Json& schema);

/// Whether "additionalProperties" checks the one "required" name too:
/// it stands in, is `false`, "patternProperties" is absent, "properties"
/// present, and "required" an array of exactly one string.
bool additional_properties_folds_required(const CompileContext& context, const Json& schema);

/// Whether "properties" checks a "required" of two names: "required" is an
/// array of exactly two strings, "properties" an object of at most 14
/// members compiled here by its built-in rule, "patternProperties" absent,
/// and "additionalProperties" does not stand in.
bool properties_folds_required(const CompileContext& context, const Json& schema);

}  // namespace varnitel
