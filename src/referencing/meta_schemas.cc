// The per-draft lists of embedded meta-schemas, each built (and its
// documents parsed) on first use under the thread-safe initialisation of
// function-local statics.

#include "referencing/meta_schemas.h"

#include <array>  // std::array

#include "json/reader.h"
#include "referencing/meta_schema_texts.h"
#include "support/panic.h"

namespace varnitel {
namespace {

// Serves each draft's embedded meta-schemas as a span of URI and document pairs. A draft selects a
// contiguous slice of this table, and the first request for that slice parses its texts into a
// static list that later requests share. Position is the only link between a URI and its text, so
// this table must keep the order of kMetaSchemaTexts.
constexpr std::array<std::string_view, kMetaSchemaTextCount> kUris = {
    "http://json-schema.org/draft-04/schema#",
    "http://json-schema.org/draft-06/schema#",
    "http://json-schema.org/draft-07/schema#",
    "https://json-schema.org/draft/2019-09/schema",
    "https://json-schema.org/draft/2019-09/meta/applicator",
    "https://json-schema.org/draft/2019-09/meta/content",
    "https://json-schema.org/draft/2019-09/meta/core",
    "https://json-schema.org/draft/2019-09/meta/format",
    "https://json-schema.org/draft/2019-09/meta/meta-data",
    "https://json-schema.org/draft/2019-09/meta/validation",
    "https://json-schema.org/draft/2020-12/schema",
    "https://json-schema.org/draft/2020-12/meta/core",
    "https://json-schema.org/draft/2020-12/meta/applicator",
    "https://json-schema.org/draft/2020-12/meta/unevaluated",
    "https://json-schema.org/draft/2020-12/meta/validation",
    "https://json-schema.org/draft/2020-12/meta/meta-data",
    "https://json-schema.org/draft/2020-12/meta/format-annotation",
    "https://json-schema.org/draft/2020-12/meta/content",
};

// The lists own their documents; the entries point at them.
template <std::size_t First, std::size_t Count>
struct MetaSchemaList {
  // Fixed-size storage inside the object, so the addresses taken for `entries` stay valid as long
  // as the list does.
  std::array<Json, Count> documents;
  std::array<EmbeddedMetaSchema, Count> entries;

  MetaSchemaList() {
    for (std::size_t i = 0; i < Count; ++i) {
      auto parsed = parse_json(kMetaSchemaTexts[First + i]);
      // The texts are built into the library, so a parse failure is no input error and there is no
      // error value for callers to handle.
      if (!parsed) panic("Invalid schema");
      documents[i] = *std::move(parsed);
      entries[i] = EmbeddedMetaSchema{kUris[First + i], &documents[i]};
    }
  }
  // A copy's entries would still point at the documents of the source. Declaring this also leaves
  // the type without an implicit move.
  MetaSchemaList(const MetaSchemaList&) = delete;  // entries point into it
};

template <std::size_t First, std::size_t Count>
std::span<const EmbeddedMetaSchema> list() {
  // Each pair of arguments has its own static, so asking for one draft does not parse the texts of
  // the others.
  static const MetaSchemaList<First, Count> list;
  return list.entries;
}

}  // namespace

std::span<const EmbeddedMetaSchema> embedded_meta_schemas(Draft draft) {
  // The arguments are the first index and the count. The slices adjoin: 2019-09 covers 3 to 9, and
  // 2020-12 covers 10 to 17, the end of the table. Inserting a text shifts every later slice.
  switch (draft) {
    case Draft::Draft4: return list<0, 1>();
    case Draft::Draft6: return list<1, 1>();
    case Draft::Draft7: return list<2, 1>();
    case Draft::Draft201909: return list<3, 7>();
    case Draft::Draft202012:
    case Draft::Unknown: return list<10, 8>();
  }
  return {};
}

}  // namespace varnitel
