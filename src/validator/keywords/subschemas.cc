// Subschema lists of the applicators.

#include "validator/keywords/subschemas.h"

namespace varnitel {

std::expected<std::vector<const SchemaNode*>, ErrorPtr> compile_subschema_list(const CompileContext& context,
                                                                               std::string_view keyword,
                                                                               const Json& value) {
  if (!value.is_array())
    return std::unexpected(expected_type_error(JsonType::Array, value, context.location().join(keyword)));
  CompileContext child = context.at_segment(keyword);
  std::vector<const SchemaNode*> nodes;
  nodes.reserve(value.size());
  std::size_t index = 0;
  for (const Json& item : value.items()) {
    auto node = compile_child(child.at_index(index++), item);
    if (!node) return std::unexpected(std::move(node.error()));
    nodes.push_back(*node);
  }
  return nodes;
}

BranchErrors branch_errors(const std::vector<const SchemaNode*>& nodes, const Json& instance,
                           const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                           ValidationContext& context) {
  BranchErrors branches;
  branches.reserve(nodes.size());
  for (const SchemaNode* node : nodes) {
    ErrorList errors = std::move(node->iter_errors(instance, instance_path, evaluation_path, context)).take_all();
    for (ErrorPtr& error : errors) error = to_owned_error(std::move(error));
    // An owned error holds its paths as text, which grows with the nesting.
    context.add_steps(8 * std::uint64_t{context.depth()} * errors.size());
    branches.push_back(std::move(errors));
  }
  return branches;
}

}  // namespace varnitel
