// Vocabulary URIs and the vocabularies of a schema.

#include "referencing/vocabulary.h"

#include <array>  // std::array

#include "referencing/registry.h"
#include "referencing/uri/uri.h"

namespace varnitel {
namespace {

struct KnownUri {
  std::string_view uri;
  Vocabulary vocabulary;
};

// Keep the size equal to the number of rows: too small does not compile, too large leaves
// value-initialised entries at the end.
constexpr std::array<KnownUri, 13> kKnown{{
    {"https://json-schema.org/draft/2020-12/vocab/core", Vocabulary::Core},
    {"https://json-schema.org/draft/2019-09/vocab/core", Vocabulary::Core},
    {"https://json-schema.org/draft/2020-12/vocab/applicator", Vocabulary::Applicator},
    {"https://json-schema.org/draft/2019-09/vocab/applicator", Vocabulary::Applicator},
    {"https://json-schema.org/draft/2020-12/vocab/unevaluated", Vocabulary::Unevaluated},
    {"https://json-schema.org/draft/2020-12/vocab/validation", Vocabulary::Validation},
    {"https://json-schema.org/draft/2019-09/vocab/validation", Vocabulary::Validation},
    {"https://json-schema.org/draft/2020-12/vocab/meta-data", Vocabulary::MetaData},
    {"https://json-schema.org/draft/2019-09/vocab/meta-data", Vocabulary::MetaData},
    {"https://json-schema.org/draft/2020-12/vocab/format", Vocabulary::Format},
    {"https://json-schema.org/draft/2019-09/vocab/format", Vocabulary::Format},
    {"https://json-schema.org/draft/2020-12/vocab/format-annotation", Vocabulary::FormatAnnotation},
    {"https://json-schema.org/draft/2020-12/vocab/content", Vocabulary::Content},
}};

// The sets of meta-schemas that the "$id" alone decides.
std::optional<VocabularySet> set_of_standard_id(std::string_view id) {
  if (id == "https://json-schema.org/draft/2020-12/schema" || id == "https://json-schema.org/schema" ||
      id == "https://json-schema.org/draft-07/schema" || id == "https://json-schema.org/draft-06/schema" ||
      id == "https://json-schema.org/draft-04/schema")
    return VocabularySet::full();
  if (id == "https://json-schema.org/draft/2019-09/schema") return VocabularySet::draft201909();
  // Undecided: the caller goes on to read the meta-schema's own "$vocabulary".
  return std::nullopt;
}

}  // namespace

// The table is searched first, so a known URI returns without being parsed. Only other texts reach
// parse_uri, whose failure is passed on as the error.
std::expected<VocabularyUri, ReferenceError> vocabulary_from_uri(std::string_view text) {
  for (const KnownUri& known : kKnown)
    if (known.uri.size() == text.size() && known.uri == text) return known.vocabulary;
  auto parsed = parse_uri(text);
  if (!parsed) return std::unexpected(std::move(parsed).error());
  return *std::move(parsed);
}

// A recognised draft is answered without touching the registry; only Draft::Unknown goes on to
// look up the meta-schema. From there, whatever is absent, of the wrong type or unparsable yields
// the full set, so no keyword group is left out for lack of information.
VocabularySet Registry::find_vocabularies(Draft draft, const Json& contents) const {
  const Json* schema = contents.find("$schema");
  // A string "$schema" overrides the draft passed in; otherwise the argument stands.
  if (schema != nullptr && schema->is_string()) draft = draft_from_meta_schema_url(schema->str());
  switch (draft) {
    case Draft::Draft4:
    case Draft::Draft6:
    case Draft::Draft7: return VocabularySet::empty();
    case Draft::Draft201909: return VocabularySet::draft201909();
    case Draft::Draft202012: return VocabularySet::full();
    case Draft::Unknown: break;
  }
  // With an unknown draft and no string "$schema" there is no meta-schema to look up.
  if (schema == nullptr || !schema->is_string()) return VocabularySet::full();
  auto uri = parse_uri(schema->str());
  if (!uri) return VocabularySet::full();
  auto meta_schema = lookup_resource(uri->text_without_fragment());
  if (!meta_schema) return VocabularySet::full();
  const Json* id = meta_schema->contents->find("$id");
  if (id == nullptr || !id->is_string()) return VocabularySet::full();
  // A standard "$id" takes precedence over any "$vocabulary" in the same document, whatever URI
  // the document was found under.
  if (auto standard = set_of_standard_id(id->str())) return *standard;
  const Json* declared = meta_schema->contents->find("$vocabulary");
  if (declared == nullptr || !declared->is_object()) return VocabularySet::full();
  VocabularySet set = VocabularySet::empty();
  for (const auto& member : declared->members()) {
    // Only members that are true count, and the others are skipped before their names are parsed.
    // The 2020-12 core URI set to true and the validation one to false give the mask 0x01.
    if (!member.value.is_true()) continue;
    auto vocabulary = vocabulary_from_uri(member.name());
    // One bad name discards what was gathered so far in favour of the full set.
    if (!vocabulary) return VocabularySet::full();
    set.insert(*vocabulary);
  }
  // An empty "$vocabulary" object, or one with no true member, ends here with the empty set,
  // unlike an absent one.
  return set;
}

}  // namespace varnitel
