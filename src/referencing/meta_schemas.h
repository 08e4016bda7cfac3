#pragma once
// The published meta-schemas of the five drafts, carried in the library so
// a registry never fetches them. Each is parsed the first time a list that
// holds it is asked for, once per process, and lives for the process.
//
// The texts are the published ones with one change: the schema of "enum"
// in the draft-04, draft-06 and draft-07 meta-schemas drops "minItems": 1
// and "uniqueItems": true, so an empty or repeating "enum" passes.

#include <span>         // std::span
#include <string_view>  // std::string_view

#include "json/value.h"
#include "referencing/draft.h"

namespace varnitel {

struct EmbeddedMetaSchema {
  std::string_view uri;  // as the list names it: "http://json-schema.org/draft-07/schema#"
  const Json* document;
};

/// The meta-schema documents of a draft: one for drafts 4, 6 and 7; the
/// root and its six vocabulary meta-schemas for 2019-09; the root and its
/// seven for 2020-12 (and Unknown). Every reference inside a list resolves
/// within the list.
std::span<const EmbeddedMetaSchema> embedded_meta_schemas(Draft draft);

}  // namespace varnitel
