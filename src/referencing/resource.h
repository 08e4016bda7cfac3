#pragma once
// What a registry holds: documents, the resources (schema objects addressed
// by absolute URI) inside them, and the anchors those resources declare.

#include <array>        // std::array
#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint8_t
#include <memory>       // std::shared_ptr
#include <string_view>  // std::string_view

#include "json/value.h"
#include "referencing/draft.h"

namespace varnitel {

/// A document a registry build registered: a value it owns (given inputs
/// and retrieved documents) or one owned elsewhere (inputs given by
/// reference and the embedded meta-schemas, which must outlive the
/// registry), with the draft it was registered under.
class Document {
 public:
  static std::shared_ptr<const Document> owning(Json value, Draft draft) {
    return std::make_shared<const Document>(std::move(value), nullptr, draft);
  }
  static std::shared_ptr<const Document> referring(const Json& value, Draft draft) {
    return std::make_shared<const Document>(Json(), &value, draft);
  }
  Document(Json owned, const Json* external, Draft draft) : owned_(std::move(owned)), external_(external), draft_(draft) {}
  Document(const Document&) = delete;  // resources point into it
  Document& operator=(const Document&) = delete;

  const Json& contents() const noexcept { return external_ != nullptr ? *external_ : owned_; }
  Draft draft() const noexcept { return draft_; }

 private:
  Json owned_;
  const Json* external_;
  Draft draft_;
};

using DocumentHandle = std::shared_ptr<const Document>;

/// The answer of a lookup: a schema value inside a document of the registry
/// and its draft. Valid while the registry lives.
struct Resource {
  const Json* contents;
  Draft draft;
};

enum class AnchorKind : std::uint8_t {
  Default = 0,  // "id", "$id" or "$anchor"
  Dynamic = 1,  // "$dynamicAnchor"
};

/// An anchor as a lookup answers it; views into the registry.
struct Anchor {
  std::string_view name;
  AnchorKind kind;
  const Json* contents;  // the schema object that declares it
  Draft draft;
};

/// The anchors a schema object declares itself, in declaration order: up
/// to draft 7 an "id"/"$id" of the form "#name"; from 2019-09 "$anchor";
/// from 2020-12 also "$dynamicAnchor".
struct DeclaredAnchors {
  struct Entry {
    std::string_view name;
    AnchorKind kind;
  };
  std::array<Entry, 2> entries{};
  std::size_t count = 0;

  const Entry* begin() const noexcept { return entries.data(); }
  const Entry* end() const noexcept { return entries.data() + count; }
};
DeclaredAnchors anchors_of(Draft draft, const Json& contents) noexcept;
DeclaredAnchors anchors_of(Draft draft, Json&& contents) = delete;  // the views would dangle

}  // namespace varnitel
