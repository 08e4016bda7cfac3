#pragma once
// The compiler's internal entry points.

#include <expected>  // std::expected
#include <string>    // std::string

#include "validator/compiler/context.h"
#include "validator/node.h"

namespace varnitel {

/// `value` compiled in `context`, answered from the build caches when that
/// place (or that reference target, `target` being its absolute URI) was
/// compiled before; a target still being compiled is registered as pending
/// meanwhile.
std::expected<const SchemaNode*, ErrorPtr> compile_node(const CompileContext& context, const Json& value,
                                                        const std::string* target);

/// The error of a schema nested deeper than `kMaxSchemaWalkDepth`.
ErrorPtr nesting_error(const CompileContext& context, const Json& value);
/// The error of a schema nested deeper than the thread's stack holds.
ErrorPtr stack_nesting_error(const CompileContext& context, const Json& value);

}  // namespace varnitel
