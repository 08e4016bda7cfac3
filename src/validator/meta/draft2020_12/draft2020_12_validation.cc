// The draft 2020-12 validation vocabulary check (validation_vocabulary.h,
// which 2019-09 shares): its definitions are called with the call-site
// entries of a top form around them.

#include "validator/meta/draft2020_12/draft2020_12_scope.h"
#include "validator/meta/validation_vocabulary.h"

namespace varnitel::draft2020_12 {

template <class S, bool Top>
bool Validation::check(S& s, const Json& value, const PathOf<S>& path) {
  using validation_vocabulary::Row;
  return check_schema_members(s, value, path, validation_vocabulary::kMembers,
                              [&](const Row& row, const Json& member, const PathOf<S>& child) {
                                return validation_vocabulary::check_member<DefinitionOf<Validation, Top>::template Call>(
                                    s, row, member, child);
                              });
}

bool Validation::evaluated_property(const Json&, std::string_view name) noexcept {
  return validation_vocabulary::names(name);
}

VARNITEL_DRAFT2020_12_FORMS(Validation);

}  // namespace varnitel::draft2020_12
