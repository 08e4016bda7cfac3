// The draft 2019-09 meta-schema's root and the draft 2019-09 entry.
//
// First the six vocabularies of the root's "allOf", in its order (core,
// applicator, validation, meta-data, format, content); then the root's own
// "type" (object or boolean) and its two older keywords in ascending byte
// order: "definitions" (an object of subschemas) and "dependencies" (an
// object whose members are subschemas or name lists). Collect mode thus
// gives a document that is neither object nor boolean the "/type" error
// seven times, one per vocabulary and one of the root's. All six
// vocabularies apply whatever the document's own "$vocabulary" says.

#include "validator/meta/draft2019_09/draft2019_09.h"

#include <cstdint>  // std::uint8_t

#include "validator/meta/draft2019_09/draft2019_09_scope.h"
#include "validator/meta/meta_check.h"
#include "validator/meta/run.h"

namespace varnitel::draft2019_09 {
namespace {

enum class Rule : std::uint8_t { None, Definitions, Dependencies };

constexpr NamedRule<Rule> kRows[] = {
    {"definitions", Rule::Definitions},
    {"dependencies", Rule::Dependencies},
};

constexpr MemberTable kMembers(kRows, Rule::None);

/// A vocabulary's check, in a frame of its own: the checks recurse through
/// the root once per level.
template <class R, class S>
[[gnu::noinline]] bool vocabulary(S& s, const Json& value, const PathOf<S>& path) {
  return R::check(s, value, path);
}

template <class S>
[[gnu::noinline]] bool check_member(S& s, Rule rule, const Json& value, const PathOf<S>& path) {
  switch (rule) {
    case Rule::None:
      return true;
    case Rule::Definitions:
      if (!value.is_object()) return fail_type(s, "/properties/definitions/type", path, value, JsonType::Object);
      for (const auto& member : value.members())
        if (!recursive_ref(s, member.value, path.push(member.name()))) return false;
      return true;
    case Rule::Dependencies:
      if (!value.is_object()) return fail_type(s, "/properties/dependencies/type", path, value, JsonType::Object);
      for (const auto& member : value.members())
        if (!any_of<RecursiveRef, StringArray>(s, "/properties/dependencies/additionalProperties/anyOf", member.value,
                                               path.push(member.name())))
          return false;
      return true;
  }
  return true;
}

template <class S>
bool root_checks(S& s, const Json& value, const PathOf<S>& path) {
  if (!vocabulary<Core>(s, value, path) || !vocabulary<Applicator>(s, value, path) ||
      !vocabulary<Validation>(s, value, path) || !vocabulary<MetaData>(s, value, path) ||
      !vocabulary<Format>(s, value, path) || !vocabulary<Content>(s, value, path))
    return false;
  return check_schema_members(s, value, path, kMembers, [&](Rule rule, const Json& member, const PathOf<S>& child) {
    return check_member(s, rule, member, child);
  });
}

}  // namespace

template <class S>
bool Root::check(S& s, const Json& value, const PathOf<S>& path) {
  return resource<Root>(s, [&] { return root_checks(s, value, path); });
}

VARNITEL_META_LOCATION_MODES(Root);

}  // namespace varnitel::draft2019_09

namespace varnitel {

using draft2019_09::Root;

ErrorPtr draft2019_09_root_first_error(const Json& document) {
  return run_scoped_first_error<Root>(document, &MetaThreadState::draft2019_09, draft2019_09::kRecursiveAnchor);
}

bool draft2019_09_root_is_valid(const Json& document) { return run_is_valid<Root>(document); }
void draft2019_09_root_collect(const Json& document, ErrorList& errors) { run_collect<Root>(document, errors); }

ErrorPtr meta_validate_draft2019_09(const Json& document) { return draft2019_09_root_first_error(document); }

}  // namespace varnitel
