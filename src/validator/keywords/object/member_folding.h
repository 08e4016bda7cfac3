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

#include "json/value.h"
#include "validator/compiler/context.h"

namespace varnitel {

/// Whether "additionalProperties" of `schema` applies "properties" and
/// "patternProperties" itself: it is present, not `true`, and compiled here
/// by its built-in rule. Any value but `true` takes the branch of a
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
