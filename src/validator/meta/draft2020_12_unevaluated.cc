// The draft 2020-12 unevaluated vocabulary check: "unevaluatedItems" and
// "unevaluatedProperties" each hold a subschema ("#meta").

#include "validator/meta/draft2020_12_scope.h"

namespace varnitel::draft2020_12 {

// Top goes unused here because dynamic_meta resolves through the scope's entries and no definition
// of this vocabulary is called.
template <class S, bool Top>
bool Unevaluated::check(S& s, const Json& value, const PathOf<S>& path) {
  if (value.is_bool()) return true;
  if (!value.is_object()) return fail_schema_type(s, path, value);
  // The name test doubles as the member filter, so a name added to evaluated_property is also
  // checked as a subschema; other members are passed over.
  for (const auto& member : value.members())
    if (evaluated_property(value, member.name()) && !dynamic_meta(s, member.value, path.push(member.name())))
      return false;
  return true;
}

bool Unevaluated::evaluated_property(const Json&, std::string_view name) noexcept {
  return name == "unevaluatedItems" || name == "unevaluatedProperties";
}

VARNITEL_DRAFT2020_12_FORMS(Unevaluated);

}  // namespace varnitel::draft2020_12
