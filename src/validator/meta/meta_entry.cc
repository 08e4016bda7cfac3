// The entry table of the meta-schema checks and the caller's part around it.

#include "validator/meta/meta_check.h"

namespace varnitel {

const std::array<MetaValidateFn, 4> meta_validator_table = {
    meta_validate_draft4,
    meta_validate_draft6,
    meta_validate_draft7,
    meta_validate_draft2019_09,
};

MetaValidateFn meta_validator_for(Draft draft) noexcept {
  auto index = static_cast<std::size_t>(draft);
  return index < meta_validator_table.size() ? meta_validator_table[index] : meta_validate_draft2020_12;
}

ErrorPtr check_meta_schema(Draft draft, const Json& document) {
  if (document.is_bool() || (document.is_object() && document.empty())) return nullptr;
  ErrorPtr error = meta_validator_for(draft)(document);
  return error ? to_owned_error(std::move(error)) : nullptr;
}

}  // namespace varnitel
