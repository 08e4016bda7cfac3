// Normalised decimal forms. Reading is one pass that checks the grammar
// and finds the first and last significant digits; orders and equality
// look at the sign, the power of the first digit and then the digits, so
// numbers of different magnitude are told apart in constant time whatever
// their exponents. A written exponent beyond 64 bits (only a text of twenty
// or more exponent digits has one) is compared through GMP, off the common
// path. Tested by tests/cpp/validator/numeric/validator_numeric_decimal_test.cc.

#include "validator/numeric/decimal.h"

#include <algorithm>  // std::min
#include <cstring>    // std::memcmp

#include "validator/numeric/gmp.h"
#include "validator/value/hash.h"

namespace varnitel {

namespace {

constexpr __int128 kClamp = static_cast<__int128>(1) << 100;
std::size_t skip_digits(std::string_view text, std::size_t i) noexcept {
  while (i < text.size() && static_cast<unsigned char>(text[i] - '0') < 10) ++i;
  return i;
}

std::weak_ordering ordering_of(int c) noexcept {
  return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

// The exact exponent of a form, or its power of ten of the first digit
// (`lead`), as a GMP integer.
class ExactExponent {
 public:
  ExactExponent(const DecimalView& value, bool lead) {
    mpz_init(value_);
    if (value.wide) {
      std::string_view text = value.written_exponent;
      bool minus = !text.empty() && text[0] == '-';
      if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
      std::string digits(text);
      mpz_set_str(value_, digits.c_str(), 10);
      if (minus) mpz_neg(value_, value_);
    }
    add(value.exponent);
    if (lead && !value.is_zero()) add(static_cast<__int128>(value.digit_count()) - 1);
  }
  ~ExactExponent() { mpz_clear(value_); }
  ExactExponent(const ExactExponent&) = delete;
  ExactExponent& operator=(const ExactExponent&) = delete;

  int compare(const ExactExponent& other) const noexcept { return mpz_cmp(value_, other.value_); }
  int sign() const noexcept { return mpz_sgn(value_); }
  __int128 clamped() const noexcept {
    if (mpz_sizeinbase(value_, 2) > 100) return sign() < 0 ? -kClamp : kClamp;
    // mpz_getlimbn reads the magnitude.
    unsigned __int128 magnitude = mpz_getlimbn(value_, 0);
    if (mpz_size(value_) > 1) magnitude |= static_cast<unsigned __int128>(mpz_getlimbn(value_, 1)) << 64;
    auto out = static_cast<__int128>(magnitude);
    return sign() < 0 ? -out : out;
  }
  void subtract(const ExactExponent& other) noexcept { mpz_sub(value_, value_, other.value_); }
  // One word for a value of 64 bits, as a narrow exponent is hashed; the
  // magnitude's words and their count with the sign beyond.
  void hash(ValueHasher& state) const noexcept {
    if (mpz_fits_slong_p(value_)) {
      state.write_word(static_cast<std::uint64_t>(mpz_get_si(value_)));
      return;
    }
    std::size_t limbs = mpz_size(value_);
    for (std::size_t i = 0; i < limbs; ++i) state.write_word(mpz_getlimbn(value_, i));
    state.write_word(sign() < 0 ? ~static_cast<std::uint64_t>(limbs) : limbs);
  }

 private:
  void add(__int128 v) noexcept {
    // |v| stays below 2^64 for every text that fits in memory.
    bool negative = v < 0;
    auto magnitude = static_cast<std::uint64_t>(negative ? -v : v);
    if (negative)
      mpz_sub_ui(value_, value_, magnitude);
    else
      mpz_add_ui(value_, value_, magnitude);
  }

  mpz_t value_;
};

// memcmp of the two digit strings over their common length, then shorter
// first; digits come in up to two pieces each.
int compare_digits(const DecimalView& a, const DecimalView& b) noexcept {
  std::string_view pa[2] = {a.head, a.tail}, pb[2] = {b.head, b.tail};
  std::size_t ia = 0, ib = 0;  // the piece each side is in
  std::string_view ra = pa[0], rb = pb[0];
  while (true) {
    while (ra.empty() && ia < 1) ra = pa[++ia];
    while (rb.empty() && ib < 1) rb = pb[++ib];
    if (ra.empty() || rb.empty()) return ra.empty() == rb.empty() ? 0 : ra.empty() ? -1 : 1;
    std::size_t n = std::min(ra.size(), rb.size());
    if (int c = std::memcmp(ra.data(), rb.data(), n)) return c;
    ra.remove_prefix(n);
    rb.remove_prefix(n);
  }
}

bool exponents_equal(const DecimalView& a, const DecimalView& b) {
  if (!a.wide && !b.wide) return a.exponent == b.exponent;
  return ExactExponent(a, false).compare(ExactExponent(b, false)) == 0;
}

}  // namespace

bool DecimalView::is_integer() const noexcept {
  if (is_zero()) return true;
  if (!wide) return exponent >= 0;
  return ExactExponent(*this, false).sign() >= 0;
}

std::optional<DecimalView> read_decimal(std::string_view t) noexcept {
  std::size_t i = 0, n = t.size();
  bool negative = i < n && t[i] == '-';
  if (negative) ++i;
  std::size_t int_begin = i;
  i = skip_digits(t, i);
  if (i == int_begin) return std::nullopt;
  std::size_t int_end = i, frac_begin = i, frac_end = i;
  if (i < n && t[i] == '.') {
    frac_begin = ++i;
    i = skip_digits(t, i);
    if (i == frac_begin) return std::nullopt;
    frac_end = i;
  }
  DecimalView out;
  __int128 written = 0;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t start = ++i;
    bool minus = i < n && t[i] == '-';
    if (i < n && (t[i] == '-' || t[i] == '+')) ++i;
    std::size_t digits = i;
    i = skip_digits(t, i);
    if (i == digits) return std::nullopt;
    while (digits < i && t[digits] == '0') ++digits;
    if (i - digits > kNarrowExponentDigits) {
      out.wide = true;
      out.written_exponent = t.substr(start, i - start);
    } else {
      for (std::size_t k = digits; k < i; ++k) written = written * 10 + (t[k] - '0');
      if (minus) written = -written;
    }
  }
  if (i != n) return std::nullopt;

  std::size_t first = int_begin;
  while (first < int_end && t[first] == '0') ++first;
  bool first_in_integer = first < int_end;
  if (!first_in_integer) {
    first = frac_begin;
    while (first < frac_end && t[first] == '0') ++first;
    if (first == frac_end) {
      out.wide = false;  // zero has no exponent
      out.written_exponent = {};
      return out;
    }
  }
  std::size_t last_end = frac_end;  // one past the last significant digit
  while (last_end > frac_begin && t[last_end - 1] == '0') --last_end;
  __int128 shift;
  if (last_end > frac_begin) {
    shift = -static_cast<__int128>(last_end - frac_begin);
    if (first_in_integer) {
      out.head = t.substr(first, int_end - first);
      out.tail = t.substr(frac_begin, last_end - frac_begin);
    } else {
      out.head = t.substr(first, last_end - first);
    }
  } else {
    last_end = int_end;
    while (t[last_end - 1] == '0') --last_end;
    shift = static_cast<__int128>(int_end - last_end);
    out.head = t.substr(first, last_end - first);
  }
  out.exponent = written + shift;
  out.sign = negative ? -1 : 1;
  return out;
}

__int128 leading_power(const DecimalView& value) noexcept {
  if (value.is_zero()) return 0;
  if (!value.wide) return value.exponent + static_cast<__int128>(value.digit_count()) - 1;
  return ExactExponent(value, true).clamped();
}

__int128 exponent_difference(const DecimalView& a, const DecimalView& b) noexcept {
  if (!a.wide && !b.wide) return a.exponent - b.exponent;
  ExactExponent difference(a, false);
  difference.subtract(ExactExponent(b, false));
  return difference.clamped();
}

std::weak_ordering compare_magnitudes(const DecimalView& a, const DecimalView& b) noexcept {
  if (!a.wide && !b.wide) {
    __int128 la = a.exponent + static_cast<__int128>(a.digit_count());
    __int128 lb = b.exponent + static_cast<__int128>(b.digit_count());
    if (la != lb) return la < lb ? std::weak_ordering::less : std::weak_ordering::greater;
  } else if (int c = ExactExponent(a, true).compare(ExactExponent(b, true))) {
    return ordering_of(c);
  }
  return ordering_of(compare_digits(a, b));
}

std::weak_ordering compare_decimals(const DecimalView& a, const DecimalView& b) noexcept {
  if (a.sign != b.sign) return a.sign < b.sign ? std::weak_ordering::less : std::weak_ordering::greater;
  if (a.is_zero()) return std::weak_ordering::equivalent;
  std::weak_ordering magnitude = compare_magnitudes(a, b);
  return a.sign > 0 ? magnitude : 0 <=> magnitude;
}

bool decimals_equal(const DecimalView& a, const DecimalView& b) noexcept {
  if (a.sign != b.sign) return false;
  if (a.is_zero()) return true;
  return a.digit_count() == b.digit_count() && exponents_equal(a, b) && compare_digits(a, b) == 0;
}

void hash_decimal(const DecimalView& value, ValueHasher& state) noexcept {
  if (value.is_zero()) {
    state.write_word(0);
    return;
  }
  state.write_word(static_cast<std::uint64_t>(value.digit_count()) << 1 | (value.sign < 0 ? 1 : 0));
  // The exponent in one word while it fits 64 bits, as every exponent that
  // is not wide does; its exact words otherwise.
  if (!value.wide)
    state.write_word(static_cast<std::uint64_t>(static_cast<std::int64_t>(value.exponent)));
  else
    ExactExponent(value, false).hash(state);
  // The digits in words of eight, across the point.
  std::uint64_t word = 0;
  unsigned filled = 0;
  for (std::string_view piece : {value.head, value.tail}) {
    for (char c : piece) {
      word = word << 8 | static_cast<unsigned char>(c);
      if (++filled == 8) {
        state.write_word(word);
        word = 0;
        filled = 0;
      }
    }
  }
  if (filled) state.write_word(word);
}

std::optional<Decimal> Decimal::read(std::string_view text) {
  Decimal out;
  out.text_ = std::make_shared<const std::string>(text);
  auto view = read_decimal(*out.text_);
  if (!view) return std::nullopt;
  out.view_ = *view;
  return out;
}

}  // namespace varnitel
