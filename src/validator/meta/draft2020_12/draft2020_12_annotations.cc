// The draft 2020-12 meta-data, format-annotation and content vocabulary
// checks (annotation_vocabularies.h, which 2019-09 shares); "contentSchema"
// is a subschema ("#meta").

#include "validator/meta/annotation_vocabularies.h"
#include "validator/meta/draft2020_12/draft2020_12_scope.h"

namespace varnitel::draft2020_12 {

namespace vocabularies = annotation_vocabularies;

// The bool stays unnamed because the body doesn't use it: unlike Core and Applicator, nothing here
// goes through `reference`, which takes it as Top.
template <class S, bool>
bool MetaData::check(S& s, const Json& value, const PathOf<S>& path) {
  return vocabularies::check_members<DynamicMeta>(s, vocabularies::kMetaData, value, path);
}
// Answers from the same table `check` reads, by name alone; the instance is ignored, so a member
// whose value fails its check still counts.
bool MetaData::evaluated_property(const Json&, std::string_view name) noexcept {
  return vocabularies::names(vocabularies::kMetaData, name);
}

template <class S, bool>
bool FormatAnnotation::check(S& s, const Json& value, const PathOf<S>& path) {
  return vocabularies::check_members<DynamicMeta>(s, vocabularies::kFormat, value, path);
}
bool FormatAnnotation::evaluated_property(const Json&, std::string_view name) noexcept {
  return vocabularies::names(vocabularies::kFormat, name);
}

// The vocabulary here that recurses: "contentSchema" goes through DynamicMeta, reaching the whole
// meta-schema in a root check but only this vocabulary when it was started alone.
template <class S, bool>
bool Content::check(S& s, const Json& value, const PathOf<S>& path) {
  return vocabularies::check_members<DynamicMeta>(s, vocabularies::kContent, value, path);
}
bool Content::evaluated_property(const Json&, std::string_view name) noexcept {
  return vocabularies::names(vocabularies::kContent, name);
}

// The check templates are defined in this .cc, so other translation units can link only to forms
// instantiated here, after the definitions.
VARNITEL_DRAFT2020_12_FORMS(MetaData);
VARNITEL_DRAFT2020_12_FORMS(FormatAnnotation);
VARNITEL_DRAFT2020_12_FORMS(Content);

}  // namespace varnitel::draft2020_12
