// "$recursiveRef": "#" of the draft 2019-09 checks.

#include "validator/meta/draft2019_09/draft2019_09_scope.h"

namespace varnitel::draft2019_09 {

namespace {

// The checks recurse through here once per subschema level, so what the
// frame does not need on every level stays in functions of their own.

[[gnu::noinline]] bool is_valid_first(MetaCheckContext& context, const Json& value) {
  IsValidSink test(context);
  return recursive_ref(test, value, NoPath{});
}

/// Only a location run with no resource under it gets here (every check
/// starts at the root): the whole meta-schema is then the target.
template <class S>
[[gnu::noinline]] bool without_scope(S& s, const Json& value, const PathOf<S>& path) {
  return Root::check(s, value, path);
}

template <class S>
[[gnu::noinline]] bool nested_too_deep(S& s, const Json& value, const PathOf<S>& path) {
  return fail_nesting(s, path, value);
}

}  // namespace

template <class S>
bool recursive_ref(S& s, const Json& value, const PathOf<S>& path) {
  if constexpr (S::kCollect) {
    if (is_valid_first(s.context, value)) return true;
  }
  if (too_deep(s.context)) return nested_too_deep(s, value, path);
  DepthLevel level(s.context);
  DynamicScope& scope = scope_of(s.context);
  MetaCheckFn<S> target = mode_stack<S>(scope).find(kRecursiveAnchor);
  if (target == nullptr) return without_scope(s, value, path);
  VisitedGuard visited(scope.visited, function_key(target), &value);
  if (visited.already_running()) return true;
  return target(s, value, path);
}

template bool recursive_ref(IsValidSink&, const Json&, const NoPath&);
template bool recursive_ref(FirstErrorSink&, const Json&, const LazyLocation&);
template bool recursive_ref(CollectSink&, const Json&, const LazyLocation&);

}  // namespace varnitel::draft2019_09
