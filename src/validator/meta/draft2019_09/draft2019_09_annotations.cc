// The draft 2019-09 meta-data, format and content vocabulary checks
// (annotation_vocabularies.h, which 2020-12 shares); "contentSchema" is a
// subschema ("$recursiveRef").

#include "validator/meta/annotation_vocabularies.h"
#include "validator/meta/draft2019_09/draft2019_09_scope.h"

namespace varnitel::draft2019_09 {

namespace vocabularies = annotation_vocabularies;

template <class S>
bool MetaData::check(S& s, const Json& value, const PathOf<S>& path) {
  return resource<MetaData>(
      s, [&] { return vocabularies::check_members<RecursiveRef>(s, vocabularies::kMetaData, value, path); });
}

template <class S>
bool Format::check(S& s, const Json& value, const PathOf<S>& path) {
  return resource<Format>(
      s, [&] { return vocabularies::check_members<RecursiveRef>(s, vocabularies::kFormat, value, path); });
}

template <class S>
bool Content::check(S& s, const Json& value, const PathOf<S>& path) {
  return resource<Content>(
      s, [&] { return vocabularies::check_members<RecursiveRef>(s, vocabularies::kContent, value, path); });
}

VARNITEL_META_LOCATION_MODES(MetaData);
VARNITEL_META_LOCATION_MODES(Format);
VARNITEL_META_LOCATION_MODES(Content);

}  // namespace varnitel::draft2019_09
