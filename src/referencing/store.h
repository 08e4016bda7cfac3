#pragma once
// The registry's two maps: resources by URI, and per URI the anchors
// declared in that resource. Filled only while a registry is built; read
// without locks afterwards.

#include <cstddef>      // std::size_t
#include <functional>   // std::hash
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "referencing/resource.h"
#include "referencing/small_map.h"
#include "referencing/uri/parsed_uri.h"

namespace varnitel {

struct StoredResource {
  const Json* contents = nullptr;
  Draft draft = Draft::Draft202012;
  DocumentHandle document;  // keeps `contents` alive
};

struct StoredAnchor {
  std::string name;
  AnchorKind kind = AnchorKind::Default;
  const Json* contents = nullptr;
  Draft draft = Draft::Draft202012;
  DocumentHandle document;
};

class ResourceStore {
 public:
  /// Records the anchors `contents` declares under `uri` (an empty anchor
  /// map is made for the URI in any case), and with `with_resource` the
  /// resource itself. A second anchor of the same name replaces the first.
  void register_resource(const SharedUri& uri, const DocumentHandle& document, const Json& contents, Draft draft,
                         bool with_resource);

  const StoredResource* resource(std::string_view uri) const { return resources_.find(uri); }
  const StoredAnchor* anchor(std::string_view uri, std::string_view name) const {
    const auto* names = anchors_.find(uri);
    return names != nullptr ? names->find(name) : nullptr;
  }
  std::size_t resource_count() const noexcept { return resources_.size(); }
  bool resources_inline() const noexcept { return resources_.is_inline(); }

 private:
  using AnchorMap = SmallMap<std::string, StoredAnchor, TextOps>;
  SmallMap<SharedUri, StoredResource, SharedUriByText> resources_;
  SmallMap<SharedUri, AnchorMap, SharedUriByText> anchors_;
};

}  // namespace varnitel
