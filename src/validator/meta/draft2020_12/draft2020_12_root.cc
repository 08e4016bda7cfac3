// The draft 2020-12 meta-schema's root and the draft 2020-12 entry.
//
// First the seven vocabularies of the root's "allOf", in its order (core,
// applicator, unevaluated, validation, meta-data, format-annotation,
// content), each called with the root's entries pushed around it; then the
// root's own "type" (object or boolean) and its four older keywords in
// ascending byte order: "$recursiveAnchor" (an anchor string),
// "$recursiveRef" (a string), "definitions" (an object of subschemas) and
// "dependencies" (an object whose members are subschemas or name lists).
// Collect mode thus gives a document that is neither object nor boolean
// the "/type" error eight times, one per vocabulary and one of the root's.
// All seven vocabularies apply whatever the document's own "$schema" or
// "$vocabulary" says, and an unrecognised draft is checked as 2020-12.

#include "validator/meta/draft2020_12/draft2020_12.h"

#include <cstdint>  // std::uint8_t

#include "validator/meta/draft2020_12/draft2020_12_scope.h"
#include "validator/meta/meta_check.h"
#include "validator/meta/run.h"

namespace varnitel::draft2020_12 {
namespace {

enum class Rule : std::uint8_t { None, RecursiveAnchor, RecursiveRef, Definitions, Dependencies };

constexpr NamedRule<Rule> kRows[] = {
    {"$recursiveAnchor", Rule::RecursiveAnchor},
    {"$recursiveRef", Rule::RecursiveRef},
    {"definitions", Rule::Definitions},
    {"dependencies", Rule::Dependencies},
};

constexpr MemberTable kMembers(kRows, Rule::None);

/// A vocabulary's top form, called with the root's entries around it (in a
/// frame of its own: the checks recurse through the root once per level).
template <class R, class S>
[[gnu::noinline]] bool vocabulary(S& s, const Json& value, const PathOf<S>& path) {
  return with_reference_entries<Root, true>(s, [&] { return top_form<R>(s, value, path); });
}

/// Branch 1 of a "dependencies" member: the validation vocabulary's
/// stringArray, with the root's entries around the call.
struct DependencyNames {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path) {
    return with_reference_entries<Root, true>(s, [&] { return StringArray::check(s, value, path); });
  }
};

template <class S>
[[gnu::noinline]] bool check_member(S& s, Rule rule, const Json& value, const PathOf<S>& path) {
  switch (rule) {
    case Rule::None:
      return true;
    case Rule::RecursiveAnchor:
      return pretested<AnchorString>(s, value, path);
    case Rule::RecursiveRef:
      return pretested<UriReferenceString>(s, value, path);
    case Rule::Definitions:
      if (!value.is_object()) return fail_type(s, "/properties/definitions/type", path, value, JsonType::Object);
      for (const auto& member : value.members())
        if (!dynamic_meta(s, member.value, path.push(member.name()))) return false;
      return true;
    case Rule::Dependencies:
      if (!value.is_object()) return fail_type(s, "/properties/dependencies/type", path, value, JsonType::Object);
      for (const auto& member : value.members())
        if (!any_of<DynamicMeta, DependencyNames>(s, "/properties/dependencies/additionalProperties/anyOf",
                                                  member.value, path.push(member.name())))
          return false;
      return true;
  }
  return true;
}

template <class S>
bool root_checks(S& s, const Json& value, const PathOf<S>& path) {
  if (!vocabulary<Core>(s, value, path) || !vocabulary<Applicator>(s, value, path) ||
      !vocabulary<Unevaluated>(s, value, path) || !vocabulary<Validation>(s, value, path) ||
      !vocabulary<MetaData>(s, value, path) || !vocabulary<FormatAnnotation>(s, value, path) ||
      !vocabulary<Content>(s, value, path))
    return false;
  return check_schema_members(s, value, path, kMembers, [&](Rule rule, const Json& member, const PathOf<S>& child) {
    return check_member(s, rule, member, child);
  });
}

/// A vocabulary's top form started alone, as a location.
template <class R>
struct Alone {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path) {
    return top_form<R>(s, value, path);
  }
};

template <class Run>
auto with_vocabulary(Draft2020_12Vocabulary vocabulary, Run&& run) {
  switch (vocabulary) {
    case Draft2020_12Vocabulary::Core: return run(Alone<Core>{});
    case Draft2020_12Vocabulary::Applicator: return run(Alone<Applicator>{});
    case Draft2020_12Vocabulary::Unevaluated: return run(Alone<Unevaluated>{});
    case Draft2020_12Vocabulary::Validation: return run(Alone<Validation>{});
    case Draft2020_12Vocabulary::MetaData: return run(Alone<MetaData>{});
    case Draft2020_12Vocabulary::FormatAnnotation: return run(Alone<FormatAnnotation>{});
    case Draft2020_12Vocabulary::Content: break;
  }
  return run(Alone<Content>{});
}

}  // namespace

template <class S>
bool Root::check(S& s, const Json& value, const PathOf<S>& path) {
  return with_resource_entries<Root>(s, [&] { return root_checks(s, value, path); });
}

bool Root::evaluated_property(const Json& instance, std::string_view name) noexcept {
  return kMembers.find(name) != Rule::None || Core::evaluated_property(instance, name) ||
         Applicator::evaluated_property(instance, name) || Unevaluated::evaluated_property(instance, name) ||
         Validation::evaluated_property(instance, name) || MetaData::evaluated_property(instance, name) ||
         FormatAnnotation::evaluated_property(instance, name) || Content::evaluated_property(instance, name);
}

bool root_evaluated_item(const Json&, std::uint64_t) noexcept { return false; }

VARNITEL_META_LOCATION_MODES(Root);

}  // namespace varnitel::draft2020_12

namespace varnitel {

using draft2020_12::Root;

ErrorPtr meta_validate_draft2020_12(const Json& document) {
  return run_scoped_first_error<Root>(document, &MetaThreadState::draft2020_12, draft2020_12::kMeta);
}

ErrorPtr draft2020_12_root_first_error(const Json& document) { return run_first_error<Root>(document); }
bool draft2020_12_root_is_valid(const Json& document) { return run_is_valid<Root>(document); }
void draft2020_12_root_collect(const Json& document, ErrorList& errors) { run_collect<Root>(document, errors); }

ErrorPtr draft2020_12_vocabulary_first_error(Draft2020_12Vocabulary vocabulary, const Json& document) {
  return draft2020_12::with_vocabulary(
      vocabulary, [&](auto alone) { return run_first_error<decltype(alone)>(document); });
}

bool draft2020_12_vocabulary_is_valid(Draft2020_12Vocabulary vocabulary, const Json& document) {
  return draft2020_12::with_vocabulary(vocabulary,
                                       [&](auto alone) { return run_is_valid<decltype(alone)>(document); });
}

void draft2020_12_vocabulary_collect(Draft2020_12Vocabulary vocabulary, const Json& document, ErrorList& errors) {
  draft2020_12::with_vocabulary(vocabulary, [&](auto alone) { run_collect<decltype(alone)>(document, errors); });
}

bool draft2020_12_evaluated_property(std::optional<Draft2020_12Vocabulary> vocabulary, const Json& instance,
                                     std::string_view name) {
  if (!vocabulary) return Root::evaluated_property(instance, name);
  using namespace draft2020_12;
  switch (*vocabulary) {
    case Draft2020_12Vocabulary::Core: return Core::evaluated_property(instance, name);
    case Draft2020_12Vocabulary::Applicator: return Applicator::evaluated_property(instance, name);
    case Draft2020_12Vocabulary::Unevaluated: return Unevaluated::evaluated_property(instance, name);
    case Draft2020_12Vocabulary::Validation: return Validation::evaluated_property(instance, name);
    case Draft2020_12Vocabulary::MetaData: return MetaData::evaluated_property(instance, name);
    case Draft2020_12Vocabulary::FormatAnnotation: return FormatAnnotation::evaluated_property(instance, name);
    case Draft2020_12Vocabulary::Content: break;
  }
  return Content::evaluated_property(instance, name);
}

}  // namespace varnitel
