#pragma once
// The resources of the draft 2020-12 meta-schema and the dynamic scope that
// resolves their "$dynamicRef": "#meta".
//
// The meta-schema is a root joining seven vocabulary meta-schemas by its
// "allOf"; each of the eight resources declares the dynamic anchor "meta",
// and every place that takes a subschema says "$dynamicRef": "#meta". A
// resource is a type here:
//
//   template <class S, bool Top> static bool check(S&, const Json&, const PathOf<S>&);
//   static bool evaluated_property(const Json&, std::string_view name);
//
// `check<S, true>` is the resource's top form body, `check<S, false>` its
// scope form: the two make the same checks and differ only in the entries
// pushed around calls of the resource's own definitions. The top form
// (`top_form`) pushes the resource's entries on the mode stacks (is-valid,
// evaluated-property, evaluated-item and the mode's own); the scope form is
// what those entries name. The root has one form, which pushes its own
// entries, and every vocabulary is called from it with the root's entries
// pushed again around the call.
//
// "#meta" takes the function of the outermost "meta" entry on the stack of
// its mode. A check started at the entry finds the root's entries at the
// bottom of every stack, so "#meta" anywhere is the whole meta-schema check
// of the subschema in the same mode; a vocabulary's top form run alone
// finds its own entry outermost and checks the subschema against itself.
// Entries above the bottom ones never decide a resolution; they are kept as
// the scope of a resolution so that a resource started alone resolves to
// itself.

#include <cstdint>      // std::uint64_t
#include <string_view>  // std::string_view
#include <type_traits>  // std::is_same_v

#include "json/value.h"
#include "validator/meta/scheme.h"
#include "validator/meta/scope_stack.h"
#include "validator/meta/thread_state.h"
#include "validator/meta/validation_vocabulary.h"

namespace varnitel::draft2020_12 {

inline constexpr std::string_view kMeta = "meta";

#define VARNITEL_DRAFT2020_12_RESOURCE(Name)                                 \
  struct Name {                                                              \
    template <class S, bool Top>                                             \
    static bool check(S& s, const Json& value, const PathOf<S>& path);       \
    static bool evaluated_property(const Json&, std::string_view name) noexcept; \
  }

VARNITEL_DRAFT2020_12_RESOURCE(Core);
VARNITEL_DRAFT2020_12_RESOURCE(Applicator);
VARNITEL_DRAFT2020_12_RESOURCE(Unevaluated);
VARNITEL_DRAFT2020_12_RESOURCE(Validation);
VARNITEL_DRAFT2020_12_RESOURCE(MetaData);
VARNITEL_DRAFT2020_12_RESOURCE(FormatAnnotation);
VARNITEL_DRAFT2020_12_RESOURCE(Content);

#undef VARNITEL_DRAFT2020_12_RESOURCE

/// The root: the seven vocabularies (in "allOf" order), then its own type
/// and its four older keywords. Its one form pushes the root's entries.
struct Root {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path);
  static bool evaluated_property(const Json&, std::string_view name) noexcept;
};

/// The evaluated-item answers of every vocabulary and of the root: none of
/// these meta-schemas evaluates items by "items".
bool vocabulary_evaluated_item(const Json&, std::uint64_t) noexcept;
bool root_evaluated_item(const Json&, std::uint64_t) noexcept;

inline DynamicScope& scope_of(MetaCheckContext& context) noexcept { return context.thread.draft2020_12; }

/// The scope form of a resource in mode S.
template <class R, class S>
bool scope_form(S& s, const Json& value, const PathOf<S>& path) {
  return R::template check<S, false>(s, value, path);
}

/// The function a resource's entry names on the stack of mode S.
template <class R, class S>
constexpr MetaCheckFn<S> entry_function() noexcept {
  if constexpr (std::is_same_v<R, Root>)
    return &Root::check<S>;
  else
    return &scope_form<R, S>;
}

/// Runs `body` with the resource's entries pushed: is-valid, evaluated-
/// property, evaluated-item and, outside is-valid mode, the mode's own.
template <class R, class S, class Body>
bool with_resource_entries(S& s, Body&& body) {
  DynamicScope& scope = scope_of(s.context);
  ScopePush<MetaCheckFn<IsValidSink>> is_valid(scope, scope.is_valid, kMeta, entry_function<R, IsValidSink>());
  ScopePush<EvaluatedPropertyFn> property(scope, scope.evaluated_property, kMeta, &R::evaluated_property);
  ScopePush<EvaluatedItemFn> item(scope, scope.evaluated_item, kMeta,
                                  std::is_same_v<R, Root> ? &root_evaluated_item : &vocabulary_evaluated_item);
  if constexpr (kIsValidMode<S>) {
    return body();
  } else {
    ScopePush<MetaCheckFn<S>> own(scope, mode_stack<S>(scope), kMeta, entry_function<R, S>());
    return body();
  }
}

/// Runs `body` with the entries a top form pushes around a call of one of
/// its resource's definitions (nothing in a scope form): is-valid and,
/// outside is-valid mode, the mode's own.
template <class R, bool Top, class S, class Body>
bool with_reference_entries(S& s, Body&& body) {
  if constexpr (!Top) {
    return body();
  } else {
    DynamicScope& scope = scope_of(s.context);
    ScopePush<MetaCheckFn<IsValidSink>> is_valid(scope, scope.is_valid, kMeta, entry_function<R, IsValidSink>());
    if constexpr (kIsValidMode<S>) {
      return body();
    } else {
      ScopePush<MetaCheckFn<S>> own(scope, mode_stack<S>(scope), kMeta, entry_function<R, S>());
      return body();
    }
  }
}

/// A vocabulary's top form.
template <class R, class S>
bool top_form(S& s, const Json& value, const PathOf<S>& path) {
  return with_resource_entries<R>(s, [&] { return R::template check<S, true>(s, value, path); });
}

/// Resource R's call of one of its definitions, `Target`, as a location:
/// the call-site entries pushed around it.
template <class R, bool Top>
struct DefinitionOf {
  template <class Target>
  struct Call {
    template <class S>
    static bool check(S& s, const Json& value, const PathOf<S>& path) {
      return with_reference_entries<R, Top>(s, [&] { return Target::check(s, value, path); });
    }
  };
};

/// A "$ref" of resource R to its definition `Target`: the call-site
/// entries pushed; in collect mode the is-valid form decides first.
template <class R, bool Top, class Target, class S>
bool reference(S& s, const Json& value, const PathOf<S>& path) {
  return pretested<typename DefinitionOf<R, Top>::template Call<Target>>(s, value, path);
}

/// "$dynamicRef": "#meta" on a member value or item: the outermost "meta"
/// entry's function of the mode, guarded by the visited pairs (a pair
/// already running counts as satisfied) and by the depth bound; in collect
/// mode the is-valid question decides first.
template <class S>
bool dynamic_meta(S& s, const Json& value, const PathOf<S>& path);

/// A location reached by "#meta" (the `Target` form of `dynamic_meta`).
struct DynamicMeta {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path) {
    return dynamic_meta(s, value, path);
  }
};

// The definitions of the core vocabulary that the root also uses.
struct AnchorString {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path);
};
struct UriReferenceString {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path);
};
// The validation vocabulary's stringArray, which the root's "dependencies"
// also uses.
using validation_vocabulary::StringArray;

/// Instantiates a resource's two forms for the three modes.
#define VARNITEL_DRAFT2020_12_FORMS(Name)                                                      \
  template bool Name::check<IsValidSink, true>(IsValidSink&, const Json&, const NoPath&);       \
  template bool Name::check<IsValidSink, false>(IsValidSink&, const Json&, const NoPath&);      \
  template bool Name::check<FirstErrorSink, true>(FirstErrorSink&, const Json&, const LazyLocation&);  \
  template bool Name::check<FirstErrorSink, false>(FirstErrorSink&, const Json&, const LazyLocation&); \
  template bool Name::check<CollectSink, true>(CollectSink&, const Json&, const LazyLocation&);        \
  template bool Name::check<CollectSink, false>(CollectSink&, const Json&, const LazyLocation&)

}  // namespace varnitel::draft2020_12
