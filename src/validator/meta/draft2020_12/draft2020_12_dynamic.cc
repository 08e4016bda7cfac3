// "$dynamicRef": "#meta" of the draft 2020-12 checks.

#include "validator/meta/draft2020_12/draft2020_12_scope.h"

namespace varnitel::draft2020_12 {

namespace {

// The checks recurse through here once per subschema level, so what the
// frame does not need on every level stays in functions of its own.

[[gnu::noinline]] bool is_valid_first(MetaCheckContext& context, const Json& value) {
  IsValidSink test(context);
  return dynamic_meta(test, value, NoPath{});
}

/// Only a scope form run with nothing under it gets here; the whole
/// meta-schema is then the scope.
template <class S>
[[gnu::noinline]] bool without_scope(S& s, const Json& value, const PathOf<S>& path) {
  return with_reference_entries<Root, true>(s, [&] { return Root::check(s, value, path); });
}

template <class S>
[[gnu::noinline]] bool nested_too_deep(S& s, const Json& value, const PathOf<S>& path) {
  return fail_nesting(s, path, value);
}

}  // namespace

template <class S>
bool dynamic_meta(S& s, const Json& value, const PathOf<S>& path) {
  if constexpr (S::kCollect) {
    if (is_valid_first(s.context, value)) return true;
  }
  if (too_deep(s.context)) return nested_too_deep(s, value, path);
  DepthLevel level(s.context);
  DynamicScope& scope = scope_of(s.context);
  MetaCheckFn<S> target = mode_stack<S>(scope).find(kMeta);
  if (target == nullptr) return without_scope(s, value, path);
  VisitedGuard visited(scope.visited, function_key(target), &value);
  if (visited.already_running()) return true;
  return target(s, value, path);
}

template bool dynamic_meta(IsValidSink&, const Json&, const NoPath&);
template bool dynamic_meta(FirstErrorSink&, const Json&, const LazyLocation&);
template bool dynamic_meta(CollectSink&, const Json&, const LazyLocation&);

}  // namespace varnitel::draft2020_12
