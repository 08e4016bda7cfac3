/*
 * Raises internal invariant failures as InternalError, moving the message into it.
 */
#include "support/panic.h"

namespace varnitel {

void panic(std::string message) { throw InternalError(std::move(message)); }

}  // namespace varnitel
