// Registration into the resource store, and the anchors a schema declares.

#include "referencing/store.h"

namespace varnitel {

// Finds the anchors a schema object declares and files them under a resource URI, together with
// the object itself when asked. register_resource copies the names that anchors_of returns as
// views into the JSON. Its contents must lie inside the given document, whose handle is stored
// beside each pointer.
DeclaredAnchors anchors_of(Draft draft, const Json& contents) noexcept {
  DeclaredAnchors anchors;
  if (!contents.is_object()) return anchors;
  // Does no bounds check: the branches below add at most two entries, which is the array's size.
  auto add = [&anchors](std::string_view name, AnchorKind kind) { anchors.entries[anchors.count++] = {name, kind}; };
  if (draft <= Draft::Draft7) {
    const Json* id = contents.find(draft == Draft::Draft4 ? "id" : "$id");
    if (id != nullptr && id->is_string() && id->str().starts_with('#'))
      add(id->str().substr(1), AnchorKind::Default);
    return anchors;
  }
  const Json* anchor = contents.find("$anchor");
  if (anchor != nullptr && anchor->is_string()) add(anchor->str(), AnchorKind::Default);
  if (draft >= Draft::Draft202012) {
    const Json* dynamic = contents.find("$dynamicAnchor");
    if (dynamic != nullptr && dynamic->is_string()) add(dynamic->str(), AnchorKind::Dynamic);
  }
  return anchors;
}

void ResourceStore::register_resource(const SharedUri& uri, const DocumentHandle& document, const Json& contents,
                                      Draft draft, bool with_resource) {
  if (with_resource) resources_.insert_or_assign(uri, StoredResource{&contents, draft, document});
  AnchorMap& names = anchors_.get_or_create(uri);
  // In 2020-12, "$anchor" and "$dynamicAnchor" both named "x" leave one entry, the Dynamic one, as
  // it comes second.
  for (const auto& declared : anchors_of(draft, contents))
    names.insert_or_assign(std::string(declared.name),
                           StoredAnchor{std::string(declared.name), declared.kind, &contents, draft, document});
}

}  // namespace varnitel
