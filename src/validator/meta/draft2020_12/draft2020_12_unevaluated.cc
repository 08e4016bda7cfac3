// The draft 2020-12 unevaluated vocabulary check: "unevaluatedItems" and
// "unevaluatedProperties" each hold a subschema ("#meta").

#include "validator/meta/draft2020_12/draft2020_12_scope.h"

namespace varnitel::draft2020_12 {

namespace {

constexpr NamedRule<bool> kRows[] = {{"unevaluatedItems", true}, {"unevaluatedProperties", true}};
constexpr MemberTable kMembers(kRows, false);

}  // namespace

template <class S, bool Top>
bool Unevaluated::check(S& s, const Json& value, const PathOf<S>& path) {
  return check_schema_members(s, value, path, kMembers, [&](bool, const Json& member, const PathOf<S>& child) {
    return dynamic_meta(s, member, child);
  });
}

bool Unevaluated::evaluated_property(const Json&, std::string_view name) noexcept { return kMembers.find(name); }

VARNITEL_DRAFT2020_12_FORMS(Unevaluated);

}  // namespace varnitel::draft2020_12
