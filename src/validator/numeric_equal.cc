// Equality of two number texts by value.
//
// Most texts have an exact reading (64-bit digits, a big integer or a big
// fraction within the readers' exponent limits), and two exact values are
// equal exactly when their decimal texts normalise alike: same sign, same
// significant digits, same power of ten. That is decided on the texts in
// place, so comparing decimals builds no big number. Which readings a text
// has is told from its split alone, without running the readers.
//
// The others go through the readings: a text with a finite double but no
// exact reading (an exponent below -1,000,000) is carried by its double and
// compared as the decimal fraction that double most likely came from, so
// 1e-2000000 equals 0. A text with no reading at all (its double overflows)
// is compared exactly by its normalised form, with an exponent of any
// length, so 1e2000000 equals itself and 10e1999999.
// Tested by tests/cpp/validator/validator_value_equal_test.cc.

#include <cmath>  // std::trunc

#include "json/number.h"
#include "support/panic.h"
#include "validator/numeric_gmp.h"
#include "validator/numeric_text.h"
#include "validator/value_equal.h"

namespace varnitel {

namespace {

constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;
constexpr __int128 kMaxAppendedZeros = 1000000;
constexpr std::int64_t kMinExponent = -1000000;
constexpr __int128 kMaxDecimalPlaces = 4294967295;

// --- normalised decimal texts -----------------------------------------------

__int128 scale_of(const NumberTextParts& parts) noexcept {
  return static_cast<__int128>(parts.exponent) - static_cast<__int128>(parts.fraction_digits.size());
}

// Whether `parse_big_integer` or `parse_big_fraction` reads the text (the
// digit texts they refuse are the 64-bit ones, exact as well).
bool has_exact_reading(const NumberTextParts& parts) noexcept {
  if (!parts.has_exponent) return true;
  __int128 scale = scale_of(parts);
  if (scale >= 0) return scale <= kMaxAppendedZeros;
  if (parts.all_zero()) return true;
  if (parts.exponent < kMinExponent) return false;
  return -scale <= kMaxDecimalPlaces || parts.ends_in_zeros(static_cast<std::uint64_t>(-scale));
}

// The significant digits of a split text: positions `first` to `last` of its
// digit string, worth digits x 10^exponent.
struct Significant {
  const NumberTextParts* parts;
  std::size_t first = 0, last = 0;
  __int128 exponent = 0;
  bool zero = true;

  char at(std::size_t i) const noexcept {
    std::size_t k = parts->integer_digits.size();
    return i < k ? parts->integer_digits[i] : parts->fraction_digits[i - k];
  }
};

Significant significant(const NumberTextParts& parts) noexcept {
  Significant s{&parts};
  std::size_t n = parts.digit_count();
  while (s.first < n && s.at(s.first) == '0') ++s.first;
  if (s.first == n) return s;
  s.zero = false;
  s.last = n - 1;
  while (s.at(s.last) == '0') --s.last;
  s.exponent = scale_of(parts) + static_cast<__int128>(n - 1 - s.last);
  return s;
}

bool split_texts_equal(const NumberTextParts& a, const NumberTextParts& b) noexcept {
  Significant x = significant(a), y = significant(b);
  if (x.zero || y.zero) return x.zero && y.zero;
  if (a.negative != b.negative || x.exponent != y.exponent || x.last - x.first != y.last - y.first) return false;
  for (std::size_t i = 0; i <= x.last - x.first; ++i)
    if (x.at(x.first + i) != y.at(y.first + i)) return false;
  return true;
}

// The same comparison for texts whose exponent does not fit 64 bits.
struct LongForm {
  bool zero = true;
  bool negative = false;
  std::string digits;
  mpz_t exponent;
  LongForm() { mpz_init(exponent); }
  ~LongForm() { mpz_clear(exponent); }
  LongForm(const LongForm&) = delete;
  LongForm& operator=(const LongForm&) = delete;
};

bool long_form(std::string_view text, LongForm& out) {
  if (!is_json_number_text(text)) return false;
  out.negative = text[0] == '-';
  std::size_t e = text.find_first_of("eE");
  std::string_view mantissa = text.substr(out.negative ? 1 : 0, e == std::string_view::npos ? e : e - out.negative);
  std::size_t places = 0;
  if (std::size_t point = mantissa.find('.'); point != std::string_view::npos) places = mantissa.size() - point - 1;
  for (char c : mantissa)
    if (c != '.') out.digits.push_back(c);
  std::size_t first = out.digits.find_first_not_of('0');
  if (first == std::string::npos) return true;
  std::size_t last = out.digits.find_last_not_of('0');
  std::size_t trailing = out.digits.size() - 1 - last;
  out.digits = out.digits.substr(first, last + 1 - first);
  out.zero = false;
  if (e != std::string_view::npos) {
    std::string exponent(text.substr(e + 1));
    if (exponent[0] == '+') exponent.erase(0, 1);
    mpz_set_str(out.exponent, exponent.c_str(), 10);
  }
  if (trailing >= places)
    mpz_add_ui(out.exponent, out.exponent, trailing - places);
  else
    mpz_sub_ui(out.exponent, out.exponent, places - trailing);
  return true;
}

bool normalised_equal(std::string_view left, std::string_view right) {
  auto a = split_number_parts(left), b = split_number_parts(right);
  if (a && b) return split_texts_equal(*a, *b);
  LongForm x, y;
  if (!long_form(left, x) || !long_form(right, y)) return false;
  if (x.zero || y.zero) return x.zero && y.zero;
  return x.negative == y.negative && x.digits == y.digits && mpz_cmp(x.exponent, y.exponent) == 0;
}

// --- readings, for texts that are not both exact ----------------------------

struct Reading {
  enum Kind { None, Unsigned, Signed, Big, Fraction, Double } kind = None;
  std::uint64_t u = 0;
  std::int64_t s = 0;
  double d = 0;
  BigInteger big;
  BigFraction fraction;
};

Reading read_number(std::string_view text) {
  Reading r;
  if (auto u = read_u64(text)) {
    r.kind = Reading::Unsigned;
    r.u = *u;
  } else if (auto s = read_i64(text)) {
    r.kind = Reading::Signed;
    r.s = *s;
  } else if (auto big = parse_big_integer(text)) {
    r.kind = Reading::Big;
    r.big = std::move(*big);
  } else if (auto fraction = parse_big_fraction(text)) {
    r.kind = Reading::Fraction;
    r.fraction = std::move(*fraction);
  } else if (auto d = read_finite_f64(text)) {
    r.kind = Reading::Double;
    r.d = *d;
  }
  return r;
}

BigFraction as_fraction(Reading& r) {
  switch (r.kind) {
    case Reading::Unsigned:
      return big_fraction_from_u64(r.u);
    case Reading::Signed:
      return big_fraction_from_i64(r.s);
    case Reading::Big:
      return big_fraction_from_big_integer(std::move(r.big));
    case Reading::Fraction:
      return std::move(r.fraction);
    case Reading::Double:
      return big_fraction_from_f64(r.d);
    case Reading::None:
      break;
  }
  return BigFraction::nan();
}

// A double against a 64-bit integer: equal only when the double is integral
// and its truncation is the integer.
bool double_equals_integer(double d, const Reading& integer) noexcept {
  if (d != std::trunc(d)) return false;
  if (integer.kind == Reading::Unsigned) return d >= 0 && d < kTwo64 && static_cast<std::uint64_t>(d) == integer.u;
  return d >= -kTwo63 && d < kTwo63 && static_cast<std::int64_t>(d) == integer.s;
}

bool is_machine_integer(const Reading& r) noexcept { return r.kind == Reading::Unsigned || r.kind == Reading::Signed; }

bool readings_equal(std::string_view left, std::string_view right) {
  Reading a = read_number(left);
  Reading b = read_number(right);
  if (a.kind == Reading::None || b.kind == Reading::None) {
    if (b.kind == Reading::None && (a.kind == Reading::Big || a.kind == Reading::Fraction) &&
        !parse_number_as_double(right))
      panic("Right is not parseable as any numeric type - should not happen for valid JSON numbers");
    return normalised_equal(left, right);
  }
  if (a.kind == Reading::Double && is_machine_integer(b)) return double_equals_integer(a.d, b);
  if (a.kind == Reading::Double && b.kind == Reading::Double && a.d == b.d) return true;
  return big_fractions_equal(as_fraction(a), as_fraction(b));
}

}  // namespace

bool numbers_equal(std::string_view left, std::string_view right) {
  if (left == right) return true;
  if (auto a = read_i64(left)) {
    if (auto b = read_i64(right)) return *a == *b;
  }
  auto a = split_number_parts(left), b = split_number_parts(right);
  if (a && b && has_exact_reading(*a) && has_exact_reading(*b)) return split_texts_equal(*a, *b);
  return readings_equal(left, right);
}

}  // namespace varnitel
