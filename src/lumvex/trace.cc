// Trace recording.
//
// INTERIM: keyword outcomes are not counted yet. The validator whose trace
// operation reports them does not exist, so `compile_validator` returns a
// `CompiledSchema` without one and `trace_value` leaves the map as it is:
// every count stays 0, no entry becomes covered and fully_covered stays
// false. The validator work replaces this file.

#include "lumvex/coverage.h"

namespace varnitel {

void trace_value(KeywordCoverageMap& map, const Json& schema_root, const Json& instance,
                 const CompiledSchema& compiled, double timestamp) {
  (void)map;
  (void)schema_root;
  (void)instance;
  (void)compiled;
  (void)timestamp;
}

}  // namespace varnitel
