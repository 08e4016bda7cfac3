#pragma once
// Schema hydration: makes a schema taken out of an API description
// self-contained, so that it compiles on its own.
//
// Every part of the root document that the schema reaches through local
// references ("#/components/schemas/Pet"), directly or through the parts it
// reaches, is copied into the schema at the pointer it has in the root. The
// "$ref" texts stay as written; they now resolve inside the schema. The
// "$schema" of every schema object on a part's way comes along, so the part
// is read in the draft of the place it comes from.

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint8_t
#include <expected>     // std::expected
#include <memory>       // std::unique_ptr
#include <string>       // std::string

#include "json/value.h"
#include "referencing/draft.h"

namespace varnitel {

enum class HydrationErrorKind : std::uint8_t {
  InvalidUtf8 = 0,  // the percent-decoded pointer is not UTF-8
  Unresolved = 1,   // the pointer names nothing in the root document
  NotLocal = 2,     // the reference does not begin with "#/"
  // The reference leads to a reference and nothing else, and so on round a
  // loop: no schema stands at its end, and the validator would take every
  // value. Drafts 4 to 7 read nothing beside a "$ref", so there an object
  // holding one is a reference and nothing else whatever it holds; later
  // drafts read its siblings, so there it must hold "$ref" alone.
  NoSchema = 3,
};

struct HydrationError {
  HydrationErrorKind kind = HydrationErrorKind::Unresolved;
  std::string reference;        // Unresolved, NotLocal, NoSchema: the "$ref" text as written
  std::size_t valid_up_to = 0;  // InvalidUtf8: bytes of the decoded pointer that were valid
  std::size_t error_length = 0;  // InvalidUtf8: bytes of the invalid sequence; 0 when cut short
  // Unresolved: the reference lies in or below an object with a string
  // "$id". Pointers are looked up in the root all the same, whatever base
  // such an identifier sets, so this is what the user needs to hear.
  bool below_id = false;
};

/// What hydrating against one root document has learnt about the reference
/// texts it met: the pointer each names and the texts met inside that part.
/// A build hydrates hundreds of schemas that reach the same components; with
/// a cache each component is walked once, not once per schema. The results
/// are the same with and without it. One root at a time, which the cache
/// holds: hydrating against another root starts it afresh.
class HydrationCache {
 public:
  HydrationCache();
  ~HydrationCache();
  HydrationCache(const HydrationCache&) = delete;
  HydrationCache& operator=(const HydrationCache&) = delete;

 private:
  friend std::expected<Json, HydrationError> hydrate_schema(Json schema, const Json& root, Draft draft,
                                                           HydrationCache* cache);
  struct Part;
  struct State;
  std::unique_ptr<State> state_;
};

/// The schema with every part of `root` it refers to copied in. A reference
/// that points at the object holding it, or at one of that object's
/// ancestors, is not followed (the part is already being copied); every
/// distinct reference text is followed once, so cycles end. `draft` is the
/// one the schema is read in; a part is read in the draft of its place
/// (`draft_at_pointer`), which tells whether a "$ref" there stands alone.
///
///   hydrate_schema({"$ref": "#/definitions/A"}, root, Draft::Draft4)
///   → {"$ref": "#/definitions/A", "definitions": {"A": <root's A>}}
std::expected<Json, HydrationError> hydrate_schema(Json schema, const Json& root, Draft draft,
                                                   HydrationCache* cache = nullptr);

}  // namespace varnitel
