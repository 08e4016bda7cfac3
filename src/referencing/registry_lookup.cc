// Resource and anchor lookups of a finished registry; each continues in the
// parent when this registry has no answer.

#include "referencing/registry.h"
#include "referencing/uri/uri.h"

namespace varnitel {

std::optional<Resource> Registry::lookup_resource(std::string_view uri) const {
  for (const Registry* registry = this; registry != nullptr; registry = registry->parent_)
    if (const StoredResource* found = registry->store_.resource(uri)) return Resource{found->contents, found->draft};
  return std::nullopt;
}

std::optional<Anchor> Registry::find_anchor(std::string_view uri, std::string_view name) const {
  for (const Registry* registry = this; registry != nullptr; registry = registry->parent_)
    if (const StoredAnchor* found = registry->store_.anchor(uri, name))
      return Anchor{found->name, found->kind, found->contents, found->draft};
  return std::nullopt;
}

std::expected<Anchor, ReferenceError> Registry::anchor(std::string_view uri, std::string_view name) const {
  if (auto found = find_anchor(uri, name)) return *found;
  // An anchor registered under the resource's own identifier (which need
  // not be the URI it was reached by).
  if (auto resource = lookup_resource(uri)) {
    if (auto id = id_of(resource->draft, *resource->contents)) {
      while (id->ends_with('#')) id->remove_suffix(1);
      auto parsed = parse_uri(*id);
      if (!parsed) return std::unexpected(std::move(parsed).error());
      if (auto found = find_anchor(parsed->text(), name)) return *found;
    }
  }
  if (name.find('/') != std::string_view::npos) return std::unexpected(ReferenceError::InvalidAnchor{std::string(name)});
  return std::unexpected(ReferenceError::NoSuchAnchor{std::string(name)});
}

}  // namespace varnitel
