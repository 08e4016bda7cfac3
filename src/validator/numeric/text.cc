// The cheap readings of number texts. Up to 16 digits cannot overflow 64
// bits, so short digit texts (nearly every integer a schema or an instance
// holds) are accumulated without overflow checks; longer ones check each
// step. Tested by tests/cpp/validator/numeric/validator_numeric_text_test.cc.

#include "validator/numeric/text.h"

#include <cmath>  // std::isfinite

#include "json/number.h"

namespace varnitel {

namespace {

// Turns number texts into machine values or into views of their digits. The integer readers strip
// a sign and pass the rest to one bounded digit reader, which gives nothing on a non-digit or a
// value over its limit. The splitter walks the text once with a single index, calls the signed
// reader for the exponent and returns views into the caller's text, so that text must outlive
// them; the copying split owns its digits instead.
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Digits only (at least one), value at most `limit`.
std::optional<std::uint64_t> read_digits(std::string_view digits, std::uint64_t limit) noexcept {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  // Sixteen digits reach at most 9999999999999999, well under 2^64, so one test against the limit
  // after the loop is enough.
  if (digits.size() <= 16) {
    for (char c : digits) {
      if (!is_digit(c)) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= limit ? std::optional(value) : std::nullopt;
  }
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    unsigned digit = static_cast<unsigned>(c - '0');
    // Tests value * 10 + digit > limit without computing it, since the product could wrap. For
    // UINT64_MAX and value 1844674407370955161, a next digit 5 gives the bound ...161 and passes,
    // while 6 gives ...160 and is refused.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<std::uint64_t> read_u64(std::string_view text) noexcept {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  return read_digits(text, UINT64_MAX);
}

std::optional<std::int64_t> read_i64(std::string_view text) noexcept {
  bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  // The negative side reaches one further than the positive: 9223372036854775808 is accepted after
  // "-" and refused without it.
  constexpr std::uint64_t kMaxMagnitude = std::uint64_t(INT64_MAX) + 1;
  auto magnitude = read_digits(text, negative ? kMaxMagnitude : std::uint64_t(INT64_MAX));
  if (!magnitude) return std::nullopt;
  // Two's complement negation keeps -2^63 exact.
  return negative ? static_cast<std::int64_t>(0 - *magnitude) : static_cast<std::int64_t>(*magnitude);
}

std::optional<double> read_finite_f64(std::string_view text) noexcept {
  auto value = parse_number_as_double(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

bool NumberTextParts::all_zero() const noexcept {
  return integer_digits.find_first_not_of('0') == std::string_view::npos &&
         fraction_digits.find_first_not_of('0') == std::string_view::npos;
}

bool NumberTextParts::ends_in_zeros(std::uint64_t count) const noexcept {
  // Besides answering for short texts, this keeps the subtraction for the integer digits below
  // from wrapping.
  if (count > digit_count()) return false;
  std::uint64_t in_fraction = count < fraction_digits.size() ? count : fraction_digits.size();
  for (std::size_t i = fraction_digits.size() - in_fraction; i < fraction_digits.size(); ++i)
    if (fraction_digits[i] != '0') return false;
  // Zeros the fraction cannot supply must come from the integer digits. "1200.0" with count 3
  // checks one fraction digit, then the last two integer digits.
  std::uint64_t in_integer = count - in_fraction;
  for (std::size_t i = integer_digits.size() - in_integer; i < integer_digits.size(); ++i)
    if (integer_digits[i] != '0') return false;
  return true;
}

std::optional<NumberTextParts> split_number_parts(std::string_view text) noexcept {
  NumberTextParts parts;
  std::size_t i = 0, n = text.size();
  if (i < n && text[i] == '-') {
    parts.negative = true;
    ++i;
  }
  std::size_t start = i;
  while (i < n && is_digit(text[i])) ++i;
  if (i == start) return std::nullopt;
  parts.integer_digits = text.substr(start, i - start);
  if (i < n && text[i] == '.') {
    start = ++i;
    while (i < n && is_digit(text[i])) ++i;
    if (i == start) return std::nullopt;
    parts.fraction_digits = text.substr(start, i - start);
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    // The signed reader takes the whole remainder, sign included, so "1e5x" fails here and the
    // index can jump to the end.
    auto exponent = read_i64(text.substr(i + 1));
    if (!exponent) return std::nullopt;
    parts.exponent = *exponent;
    parts.has_exponent = true;
    i = n;
  }
  if (i != n) return std::nullopt;
  return parts;
}

std::optional<SplitNumber> split_number_text(std::string_view text) {
  auto parts = split_number_parts(text);
  if (!parts) return std::nullopt;
  SplitNumber split;
  split.digits.reserve(parts->digit_count());
  split.digits.append(parts->integer_digits);
  split.digits.append(parts->fraction_digits);
  split.fraction_digits = parts->fraction_digits.size();
  split.exponent = parts->exponent;
  split.negative = parts->negative;
  return split;
}

}  // namespace varnitel
