// RFC 3492 decoding with the IDNA parameters (base 36, tmin 1, tmax 26,
// skew 38, damp 700, initial bias 72, initial n 128). The decoded code points
// collect in a small buffer (a label holds at most 59 digits, so at most 59
// insertions, plus its basic part) and become UTF-8 at the end.
#include "validator/formats/punycode.h"

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint32_t
#include <limits>   // std::numeric_limits
#include <vector>   // std::vector

#include "support/utf8.h"

namespace varnitel {

namespace {

constexpr std::uint32_t kBase = 36, kTmin = 1, kTmax = 26, kSkew = 38, kDamp = 700;
constexpr std::uint32_t kInitialBias = 72, kInitialN = 128;
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

int digit_value(char c) noexcept {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '0' && c <= '9') return c - '0' + 26;
  return -1;
}

std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) noexcept {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTmin) * kTmax) / 2) {
    delta /= kBase - kTmin;
    k += kBase;
  }
  return k + (kBase - kTmin + 1) * delta / (delta + kSkew);
}

}  // namespace

bool punycode_decode(std::string_view input, std::string& out) {
  std::vector<char32_t> output;
  std::size_t delimiter = input.rfind('-');
  std::size_t at = 0;
  if (delimiter != std::string_view::npos && delimiter > 0) {
    for (std::size_t i = 0; i < delimiter; ++i) {
      auto b = static_cast<unsigned char>(input[i]);
      if (b >= 0x80) return false;
      output.push_back(b);
    }
    at = delimiter + 1;
  }

  std::uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  while (at < input.size()) {
    std::uint32_t old_i = i, w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (at >= input.size()) return false;
      int value = digit_value(input[at++]);
      if (value < 0) return false;
      auto digit = static_cast<std::uint32_t>(value);
      if (digit > (kMax - i) / w) return false;
      i += digit * w;
      std::uint32_t t = k <= bias ? kTmin : k >= bias + kTmax ? kTmax : k - bias;
      if (digit < t) break;
      if (w > kMax / (kBase - t)) return false;
      w *= kBase - t;
    }
    auto points = static_cast<std::uint32_t>(output.size() + 1);
    bias = adapt(i - old_i, points, old_i == 0);
    if (i / points > kMax - n) return false;
    n += i / points;
    i %= points;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return false;
    output.insert(output.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  for (char32_t c : output) utf8_append(out, c);
  return true;
}

}  // namespace varnitel
