#pragma once
// The compile functions of the built-in keywords, one per keyword (five
// keywords have a second, draft-specific form). `compile_node` calls the
// function of every member of a schema object that the draft and the
// vocabularies enable (compiler/keyword_table.cc) with:
//   context  the schema object's own compile context (make children with
//            context.at_segment / at_index for nested schemas);
//   schema   the schema object, to look siblings up;
//   value    the member's value.
// and gets back one of: a validator; no validator (nullptr: the keyword
// adds nothing, or a sibling's validator checks it); a schema error, which
// fails the build.
//
// Each function lives in keywords/<keyword>.cc.

#include <expected>  // std::expected
#include <memory>    // std::unique_ptr

#include "json/value.h"
#include "validator/compiler/context.h"
#include "validator/error/error.h"
#include "validator/undecided.h"
#include "validator/validate.h"

namespace varnitel {

/// A validator, nullptr for none, or a schema error.
using CompileResult = std::expected<std::unique_ptr<Validate>, ErrorPtr>;
using KeywordCompiler = CompileResult (*)(const CompileContext& context, const Json& schema, const Json& value);

// --- references ---------------------------------------------------------
CompileResult compile_ref(const CompileContext&, const Json&, const Json&);
CompileResult compile_dynamic_ref(const CompileContext&, const Json&, const Json&);
CompileResult compile_recursive_ref(const CompileContext&, const Json&, const Json&);

// --- applicators ----------------------------------------------------------
CompileResult compile_all_of(const CompileContext&, const Json&, const Json&);
CompileResult compile_any_of(const CompileContext&, const Json&, const Json&);
CompileResult compile_one_of(const CompileContext&, const Json&, const Json&);
CompileResult compile_not(const CompileContext&, const Json&, const Json&);
CompileResult compile_if(const CompileContext&, const Json&, const Json&);
CompileResult compile_items(const CompileContext&, const Json&, const Json&);
CompileResult compile_additional_items(const CompileContext&, const Json&, const Json&);
CompileResult compile_prefix_items(const CompileContext&, const Json&, const Json&);
CompileResult compile_contains(const CompileContext&, const Json&, const Json&);
CompileResult compile_property_names(const CompileContext&, const Json&, const Json&);
CompileResult compile_dependencies(const CompileContext&, const Json&, const Json&);
CompileResult compile_dependent_schemas(const CompileContext&, const Json&, const Json&);
CompileResult compile_dependent_required(const CompileContext&, const Json&, const Json&);
CompileResult compile_unevaluated_items(const CompileContext&, const Json&, const Json&);
CompileResult compile_unevaluated_properties(const CompileContext&, const Json&, const Json&);

// --- object members -------------------------------------------------------
CompileResult compile_properties(const CompileContext&, const Json&, const Json&);
CompileResult compile_pattern_properties(const CompileContext&, const Json&, const Json&);
CompileResult compile_additional_properties(const CompileContext&, const Json&, const Json&);
CompileResult compile_required(const CompileContext&, const Json&, const Json&);

// --- values -------------------------------------------------------------
CompileResult compile_type(const CompileContext&, const Json&, const Json&);
CompileResult compile_type_draft4(const CompileContext&, const Json&, const Json&);
CompileResult compile_enum(const CompileContext&, const Json&, const Json&);
CompileResult compile_const(const CompileContext&, const Json&, const Json&);
CompileResult compile_maximum(const CompileContext&, const Json&, const Json&);
CompileResult compile_maximum_draft4(const CompileContext&, const Json&, const Json&);
CompileResult compile_minimum(const CompileContext&, const Json&, const Json&);
CompileResult compile_minimum_draft4(const CompileContext&, const Json&, const Json&);
CompileResult compile_exclusive_maximum(const CompileContext&, const Json&, const Json&);
CompileResult compile_exclusive_minimum(const CompileContext&, const Json&, const Json&);
CompileResult compile_multiple_of(const CompileContext&, const Json&, const Json&);
CompileResult compile_max_length(const CompileContext&, const Json&, const Json&);
CompileResult compile_min_length(const CompileContext&, const Json&, const Json&);
CompileResult compile_max_items(const CompileContext&, const Json&, const Json&);
CompileResult compile_min_items(const CompileContext&, const Json&, const Json&);
CompileResult compile_max_properties(const CompileContext&, const Json&, const Json&);
CompileResult compile_min_properties(const CompileContext&, const Json&, const Json&);
CompileResult compile_unique_items(const CompileContext&, const Json&, const Json&);
CompileResult compile_pattern(const CompileContext&, const Json&, const Json&);
CompileResult compile_format(const CompileContext&, const Json&, const Json&);
CompileResult compile_content_media_type(const CompileContext&, const Json&, const Json&);
CompileResult compile_content_media_type_draft6(const CompileContext&, const Json&, const Json&);
CompileResult compile_content_encoding(const CompileContext&, const Json&, const Json&);
CompileResult compile_content_encoding_draft6(const CompileContext&, const Json&, const Json&);
CompileResult compile_content_schema(const CompileContext&, const Json&, const Json&);
/// The members a caller puts where it took out patterns no engine runs
/// (member_folding.h): kRefusedPatternMember, kRefusedPatternsMember.
CompileResult compile_refused_pattern(const CompileContext&, const Json&, const Json&);
CompileResult compile_refused_pattern_names(const CompileContext&, const Json&, const Json&);

/// No validator: what a compile function answers for an inert keyword.
inline CompileResult no_validator() { return std::unique_ptr<Validate>(); }

}  // namespace varnitel
