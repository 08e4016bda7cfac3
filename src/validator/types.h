#pragma once
// The JSON type vocabulary of the "type" keyword, shared by every subsystem
// that reads type names or decides whether a number is an integer: the type
// keyword itself, enum and the typed items paths, the meta-schema checks, the
// document model and the schema analysis of the coverage layer.
//
// The integer tests decide on the number's decimal text: the 64-bit digit
// forms first, then the normalised decimal form, exact for any exponent.

#include <cstdint>      // std::uint8_t
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

/// One of the seven JSON types, a single bit; the bit order is the order in
/// which sets list their members.
enum class JsonType : std::uint8_t {
  Null = 1,
  Boolean = 2,
  Integer = 4,
  Number = 8,
  String = 16,
  Array = 32,
  Object = 64,
};

/// All seven bits.
inline constexpr std::uint8_t kAllJsonTypes = 127;

/// The bare name: "null", "boolean", ... A byte that is not one of the seven
/// bits is an internal invariant failure ("Invalid JsonType representation: N").
std::string_view json_type_name(JsonType type);

/// The bit of an exact, case-sensitive type name; 0 for any other text.
///   type_from_name("integer") == 4, type_from_name("Integer") == 0
std::uint8_t type_from_name(std::string_view name) noexcept;

/// A set of JSON types (the OR of their bits); may be empty.
class JsonTypeSet {
 public:
  constexpr JsonTypeSet() noexcept = default;
  constexpr explicit JsonTypeSet(std::uint8_t bits) noexcept : bits_(bits & kAllJsonTypes) {}

  constexpr std::uint8_t bits() const noexcept { return bits_; }
  constexpr bool empty() const noexcept { return bits_ == 0; }
  constexpr bool contains(JsonType type) const noexcept {
    return (bits_ & static_cast<std::uint8_t>(type)) != 0;
  }
  constexpr void insert(JsonType type) noexcept { bits_ |= static_cast<std::uint8_t>(type); }

  /// Calls `f(JsonType)` for each member, null first, object last.
  template <class F>
  void for_each(F&& f) const {
    for (std::uint8_t bit = 1; bit <= 64; bit <<= 1)
      if (bits_ & bit) f(static_cast<JsonType>(bit));
  }

  /// "\"integer\", \"string\"": quoted names separated by ", " (error messages).
  std::string listed() const;
  /// "(integer, string)"; "()" for the empty set.
  std::string parenthesised() const;

  friend constexpr bool operator==(JsonTypeSet, JsonTypeSet) noexcept = default;

 private:
  std::uint8_t bits_ = 0;
};

/// Draft 4's integer test: digit texts (any length, an optional sign) are
/// integers, any text with "." is not, others are when their value is an
/// integer ("1e2" and "1e2000000" are, "1.0" and "1e-2000000" are not).
bool is_integer_text_draft4(std::string_view text) noexcept;

/// The by-value integer test: true when the number has no fractional part
/// ("2", "2.0", "1.5e1", "-0.0", "1e2000000" and integers of any length are
/// integers, "2.5" and "1e-2000000" are not).
bool is_integer_text(std::string_view text) noexcept;

/// A sign and digits only, of any length ("5", "-12", "+5"): an integer
/// told by one scan; nearly every integer an instance holds is one.
bool is_digit_text(std::string_view text) noexcept;

}  // namespace varnitel
