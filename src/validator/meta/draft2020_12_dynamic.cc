// "$dynamicRef": "#meta" of the draft 2020-12 checks.

#include "validator/meta/draft2020_12_scope.h"

namespace varnitel::draft2020_12 {

template <class S>
bool dynamic_meta(S& s, const Json& value, const PathOf<S>& path) {
  if constexpr (S::kCollect) {
    IsValidSink test(s.context);
    if (dynamic_meta(test, value, NoPath{})) return true;
  }
  if (too_deep(s.context)) return fail_nesting(s, path, value);
  DepthLevel level(s.context);
  DynamicScope& scope = scope_of(s.context);
  MetaCheckFn<S> target = mode_stack<S>(scope).find(kMeta);
  if (target == nullptr) {
    // Only a scope form run with nothing under it gets here; the whole
    // meta-schema is then the scope.
    return with_reference_entries<Root, true>(s, [&] { return Root::check(s, value, path); });
  }
  VisitedGuard visited(scope.visited, function_key(target), &value);
  if (visited.already_running()) return true;
  return target(s, value, path);
}

template bool dynamic_meta(IsValidSink&, const Json&, const NoPath&);
template bool dynamic_meta(FirstErrorSink&, const Json&, const LazyLocation&);
template bool dynamic_meta(CollectSink&, const Json&, const LazyLocation&);

}  // namespace varnitel::draft2020_12
