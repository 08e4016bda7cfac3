// The draft 2019-09 validation vocabulary check (validation_vocabulary.h,
// which 2020-12 shares): its definitions are locations of their own, whose
// entries carry no anchor.

#include "validator/meta/draft2019_09/draft2019_09_scope.h"
#include "validator/meta/validation_vocabulary.h"

namespace varnitel::draft2019_09 {

template <class S>
bool Validation::check(S& s, const Json& value, const PathOf<S>& path) {
  using validation_vocabulary::Row;
  return resource<Validation>(s, [&] {
    return check_schema_members(s, value, path, validation_vocabulary::kMembers,
                                [&](const Row& row, const Json& member, const PathOf<S>& child) {
                                  return validation_vocabulary::check_member<Definition>(s, row, member, child);
                                });
  });
}

VARNITEL_META_LOCATION_MODES(Validation);

}  // namespace varnitel::draft2019_09
