#pragma once
// The locations of the draft 2019-09 meta-schema and the recursive scope
// that resolves their "$recursiveRef": "#".
//
// The meta-schema is a root joining six vocabulary meta-schemas by its
// "allOf"; each of the seven resources declares "$recursiveAnchor": true,
// and every place that takes a subschema says "$recursiveRef": "#". Such a
// reference lands on the outermost resource of the dynamic scope that
// declares the anchor. A location is a type here:
//
//   template <class S> static bool check(S&, const Json&, const PathOf<S>&);
//
// and on entry it pushes its own function on the is-valid stack and, outside
// is-valid mode, on the stack of its mode (scope_stack.h,
// `MetaThreadState::draft2019_09`). The seven resources' entries carry the
// anchor name `kRecursiveAnchor`; the "$defs" definitions' entries carry
// none, so a resolution passes over them. "$recursiveRef" takes the
// function of the outermost anchored entry on the stack of its mode: a
// check started at the root finds the root's own entries at the bottom of
// every stack, so every subschema, wherever met, gets the whole meta-schema
// check in the same mode. (The evaluated-property and evaluated-item stacks
// stay empty: no location of these meta-schemas evaluates by "properties"
// or "items" for an "unevaluated" keyword, so nothing would search them.)

#include <string_view>  // std::string_view
#include <utility>      // std::forward

#include "json/value.h"
#include "validator/meta/scheme.h"
#include "validator/meta/scope_stack.h"
#include "validator/meta/thread_state.h"
#include "validator/meta/validation_vocabulary.h"

namespace varnitel::draft2019_09 {

/// The anchor name of the entries of the resources that declare
/// "$recursiveAnchor": true; other entries have the empty name.
inline constexpr std::string_view kRecursiveAnchor = "$recursiveAnchor";

#define VARNITEL_DRAFT2019_09_LOCATION(Name)                           \
  struct Name {                                                        \
    template <class S>                                                 \
    static bool check(S& s, const Json& value, const PathOf<S>& path); \
  }

/// The root: the six vocabularies (in "allOf" order), then its own type and
/// its "definitions" and "dependencies".
VARNITEL_DRAFT2019_09_LOCATION(Root);
VARNITEL_DRAFT2019_09_LOCATION(Core);
VARNITEL_DRAFT2019_09_LOCATION(Applicator);
VARNITEL_DRAFT2019_09_LOCATION(Validation);
VARNITEL_DRAFT2019_09_LOCATION(MetaData);
VARNITEL_DRAFT2019_09_LOCATION(Format);
VARNITEL_DRAFT2019_09_LOCATION(Content);

#undef VARNITEL_DRAFT2019_09_LOCATION

inline DynamicScope& scope_of(MetaCheckContext& context) noexcept { return context.thread.draft2019_09; }

/// Runs `body` with location L's entries pushed: its function on the
/// is-valid stack and, outside is-valid mode, on the mode's own, under
/// `anchor`.
template <class L, class S, class Body>
bool with_entries(S& s, std::string_view anchor, Body&& body) {
  DynamicScope& scope = scope_of(s.context);
  ScopePush<MetaCheckFn<IsValidSink>> is_valid(scope, scope.is_valid, anchor, &L::template check<IsValidSink>);
  if constexpr (kIsValidMode<S>) {
    return body();
  } else {
    ScopePush<MetaCheckFn<S>> own(scope, mode_stack<S>(scope), anchor, &L::template check<S>);
    return body();
  }
}

/// A resource's check: its entries, anchored, around `body`.
template <class R, class S, class Body>
bool resource(S& s, Body&& body) {
  return with_entries<R>(s, kRecursiveAnchor, std::forward<Body>(body));
}

/// A "$defs" definition as a location of its own: the checks of `Body` with
/// the definition's entries (no anchor) around them.
template <class Body>
struct Definition {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path) {
    return with_entries<Definition>(s, "", [&] { return Body::check(s, value, path); });
  }
};

/// "$recursiveRef": "#" on a member value or item: the function of the
/// outermost anchored entry of the mode, guarded by the visited pairs (a
/// pair already running counts as satisfied) and by the depth bound; in
/// collect mode the is-valid question decides first.
template <class S>
bool recursive_ref(S& s, const Json& value, const PathOf<S>& path);

/// A location reached by "$recursiveRef" (the `Target` form of
/// `recursive_ref`).
struct RecursiveRef {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path) {
    return recursive_ref(s, value, path);
  }
};

/// The validation vocabulary's stringArray, which the root's "dependencies"
/// also uses.
using StringArray = Definition<validation_vocabulary::StringArray>;

}  // namespace varnitel::draft2019_09
