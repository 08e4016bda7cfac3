#pragma once
// Compiling the array value of an applicator: element i at <keyword>/i.

#include <expected>     // std::expected
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "validator/compiler/context.h"
#include "validator/node.h"

namespace varnitel {

/// A Type error expecting array at <location>/<keyword> when `value` is not
/// an array; else every element compiled in order, the first error ending
/// the keyword.
std::expected<std::vector<const SchemaNode*>, ErrorPtr> compile_subschema_list(const CompileContext& context,
                                                                               std::string_view keyword,
                                                                               const Json& value);

/// Every error of every node, node by node (the per-branch lists of anyOf
/// and oneOf), each made self-contained.
BranchErrors branch_errors(const std::vector<const SchemaNode*>& nodes, const Json& instance,
                           const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                           ValidationContext& context);

}  // namespace varnitel
