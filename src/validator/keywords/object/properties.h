#pragma once
// "properties": a subschema per declared member name.

#include <memory>  // std::unique_ptr
#include <string>  // std::string
#include <vector>  // std::vector

#include "validator/node.h"

namespace varnitel {

/// One declared member; the node sits at properties/<name>.
struct PropertyEntry {
  std::string name;
  const SchemaNode* node;
};

/// The list form (up to 14 members).
std::unique_ptr<Validate> new_properties_validator(std::vector<PropertyEntry> properties, Location location);

/// The hash-map form (15 members or more); keywords/object/properties_map.cc.
std::unique_ptr<Validate> new_properties_map_validator(std::vector<PropertyEntry> properties, Location location);

}  // namespace varnitel
