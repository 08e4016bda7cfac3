// "properties" of 15 members or more.
//
// INTERIM: the hash-map form arrives with the keyword work on
// "dependencies" and the hashed properties validator; until then the list
// form checks these objects (the same results; events in declaration
// order).

#include "validator/keywords/properties.h"

namespace varnitel {

std::unique_ptr<Validate> new_properties_map_validator(std::vector<PropertyEntry> properties, Location location) {
  return new_properties_validator(std::move(properties), std::move(location));
}

}  // namespace varnitel
