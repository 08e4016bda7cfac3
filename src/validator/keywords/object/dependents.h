#pragma once
// What "dependentRequired", "dependentSchemas" and "dependencies" share:
// per member name, a node that the whole object must pass when it has a
// member of that name.

#include <memory>  // std::unique_ptr
#include <string>  // std::string
#include <vector>  // std::vector

#include "validator/node.h"

namespace varnitel {

struct DependentEntry {
  std::string name;        // the member that activates the entry
  const SchemaNode* node;  // at <keyword>/<name>
  /// Whether trace reports the node's outcome at its location after tracing
  /// it (a subschema); a name list's required check reports there itself.
  bool reports_node;
};

/// The validator of a dependency keyword at `location`; the entries sorted
/// by name in byte order, as the keyword's object holds them. Under trace
/// active entries report, then the keyword: NotApplicable when no entry is
/// active.
std::unique_ptr<Validate> new_dependents_validator(std::vector<DependentEntry> entries, Location location);

}  // namespace varnitel
