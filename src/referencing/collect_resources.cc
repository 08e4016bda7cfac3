// The registry input of a validator build.

#include "referencing/collect_resources.h"

#include "referencing/uri/uri.h"

namespace varnitel {

// Enters the root schema beside the configured resources. The base URI loses its trailing "#"
// characters and is parsed first, so a bad one returns its error before anything is added.
std::expected<RegistryInput, ReferenceError> collect_resources(RegistryInput options, std::string_view base_uri,
                                                               const Json& root, Draft draft) {
  while (base_uri.ends_with('#')) base_uri.remove_suffix(1);
  auto base = parse_uri(base_uri);
  if (!base) return std::unexpected(std::move(base).error());
  options.add(*std::move(base), ResourceInput::resource_ref(root, draft));
  return options;
}

}  // namespace varnitel
