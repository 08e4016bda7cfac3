/*
 * Converts doubles to decimal text and JSON number text to doubles, with std::to_chars and
 * std::from_chars doing the digit work. On the way out, the scientific form is split into digits
 * and an exponent, which then choose between plain and exponent notation. On the way in, a grammar
 * check runs before the conversion, and an out-of-range result is settled by a second look at the
 * text. The functions share no state.
 */
#include "json/number.h"

#include <charconv>      // std::to_chars, std::from_chars
#include <algorithm>     // std::min
#include <cmath>         // std::isfinite, std::signbit
#include <limits>        // std::numeric_limits
#include <system_error>  // std::errc

namespace varnitel {

std::optional<std::string> format_double(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  if (value == 0) return std::signbit(value) ? std::string("-0.0") : std::string("0.0");
  // Shortest round-trip digits from the scientific form "d.ddde±x".
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, result.ptr - buffer);
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  std::string_view exp_text = sci.substr(e + 1);
  // std::from_chars takes no leading plus sign, so "+03" must lose it or the exponent would stay
  // 0.
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  int length = static_cast<int>(digits.size());
  // For 1234.5 the digits are "12345" and the exponent is 3, so kk is 4 and k is -1: four digits
  // go before the point and one after it.
  int kk = exponent + 1;  // position of the decimal point after the first digit
  int k = kk - length;
  // k counts the zeros missing before the point: 100.0 has digits "1", kk 3 and k 2, giving
  // "100.0". From kk 17 on, as with 1e16, the last branch writes an exponent.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out += std::to_string(kk - 1);
  }
  return out;
}

bool is_json_number_text(std::string_view t) noexcept {
  std::size_t i = 0, n = t.size();
  auto digit = [&](std::size_t at) { return at < n && t[at] >= '0' && t[at] <= '9'; };
  if (i < n && t[i] == '-') ++i;
  if (!digit(i)) return false;
  // A leading zero stands alone, so "01" stops after the zero and fails the final length test.
  if (t[i] == '0')
    ++i;
  else
    while (digit(i)) ++i;
  if (i < n && t[i] == '.') {
    ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == n;
}

std::optional<double> parse_number_as_double(std::string_view t) noexcept {
  // std::from_chars also accepts "inf" and "nan", which the grammar check keeps out.
  if (!is_json_number_text(t)) return std::nullopt;
  double value = 0;
  auto result = std::from_chars(t.data(), t.data() + t.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Decide between overflow and underflow from the power of ten of the
    // first significant digit.
    bool negative = t.front() == '-';
    std::string_view body = negative ? t.substr(1) : t;
    std::size_t e = body.find_first_of("eE");
    std::string_view mantissa = body.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
      std::string_view x = body.substr(e + 1);
      bool minus = !x.empty() && x.front() == '-';
      if (!x.empty() && (x.front() == '-' || x.front() == '+')) x.remove_prefix(1);
      // The cap keeps a very long exponent from overflowing while its sign still decides the
      // outcome.
      for (char c : x) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
      if (minus) exponent = -exponent;
    }
    std::size_t point = mantissa.find('.');
    long long int_digits = static_cast<long long>(point == std::string_view::npos ? mantissa.size() : point);
    long long power = 0;
    long long index = 0;
    for (char c : mantissa) {
      if (c == '.') continue;
      if (c != '0') break;
      ++index;
    }
    // "123e400" gives 3 - 1 - 0 + 400 = 402, so infinity; "0.001e-400" gives 1 - 1 - 3 - 400 =
    // -403, so zero. Only the sign of the power matters here.
    power = int_digits - 1 - index + exponent;
    double magnitude = power < 0 ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -magnitude : magnitude;
  }
  if (result.ec != std::errc()) return std::nullopt;
  return value;
}

}  // namespace varnitel
