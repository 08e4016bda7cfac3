#pragma once
// A "type" check held as data, so that a schema whose only keyword is
// "type" (the most common subschema) is checked inline by whoever
// evaluates it, without a call.

#include <cstdint>  // std::uint8_t

#include "json/value.h"
#include "validator/types.h"

namespace varnitel {

struct TypeCheck {
  std::uint8_t mask = 0;  // JsonType bits
  bool draft4 = false;    // "integer" by Draft 4's text rule
};

/// The bit of a value's kind (numbers: number).
inline std::uint8_t kind_type_bit(const Json& value) noexcept {
  static constexpr std::uint8_t kBits[] = {1, 2, 8, 16, 32, 64};
  return kBits[static_cast<std::uint8_t>(value.kind())];
}

inline bool type_check_accepts(TypeCheck check, const Json& instance) noexcept {
  std::uint8_t bit = kind_type_bit(instance);
  if (check.mask & bit) return true;
  if (bit != 8 || !(check.mask & 4)) return false;
  return check.draft4 ? is_integer_text_draft4(instance.number_text()) : is_integer_text(instance.number_text());
}

}  // namespace varnitel
