#pragma once
// What sits in front of a registry build when a validator is compiled: the
// root schema entered (by reference, never copied) under its base URI
// beside the configured resources.

#include <expected>     // std::expected
#include <string_view>  // std::string_view

#include "json/value.h"
#include "referencing/registry.h"

namespace varnitel {

/// The registry input for `root`: `options` (configured resources,
/// retriever, parent, draft) with the root added under `base_uri` (trailing
/// "#" removed, parsed). A configured resource under the same URI is
/// replaced by the root. Fails, consuming `options`, when the base URI does
/// not parse. `root` must outlive the registry.
///   collect_resources({}, "http://x/root.json##", schema, Draft::Draft7)
///     → the root under "http://x/root.json"
std::expected<RegistryInput, ReferenceError> collect_resources(RegistryInput options, std::string_view base_uri,
                                                               const Json& root, Draft draft);
std::expected<RegistryInput, ReferenceError> collect_resources(RegistryInput options, std::string_view base_uri,
                                                               Json&& root, Draft draft) = delete;

}  // namespace varnitel
