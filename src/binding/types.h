#pragma once
// The module's classes: process-wide type objects created on first need.

#include "binding/compat.h"

#include <atomic>  // std::atomic

namespace varnitel::binding {

/// The `CoverageMap` class, created on first call; nullptr with the Python
/// error set when creation fails.
PyTypeObject* coverage_map_type();

/// Sets the panic exception (derived from BaseException) with `message`.
void raise_panic(const char* message);

}  // namespace varnitel::binding
