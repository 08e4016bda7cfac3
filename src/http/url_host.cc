// Host parsing after the WHATWG URL Standard: IPv6 in brackets, opaque hosts
// for non-special schemes, and domains through UTS #46 ToASCII, which may turn
// out to be IPv4 addresses in any of the historical number forms.
#include <unicode/uidna.h>

#include <array>    // std::array
#include <climits>  // INT32_MAX
#include <cstdint>  // std::uint16_t, std::uint32_t, std::uint64_t
#include <memory>   // std::unique_ptr
#include <utility>  // std::move, std::swap

#include "http/ipv6.h"
#include "http/url.h"
#include "support/utf8.h"

namespace varnitel {

namespace {

std::unexpected<UrlError> fail(const char* message) { return std::unexpected(UrlError{message}); }

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Returns -1 for anything that is not a hex digit. The IPv4 number parser uses it for decimal and
// octal too, and refuses digits at or above its radix itself.
int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char kHex[] = "0123456789ABCDEF";

// "%" is not in this set, so an opaque host keeps the percent escapes it came with.
bool is_forbidden_host_code_point(char c) noexcept {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Domains have been percent-decoded by the time they get here, so a "%" still present is refused:
// "a%25b" decodes to "a%b" and fails. The unsigned copy keeps bytes from 0x80 up from comparing as
// negative, and so as controls.
bool is_forbidden_domain_code_point(char c) noexcept {
  auto b = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || b <= 0x1F || c == '%' || b == 0x7F;
}

// ---- IPv6 -------------------------------------------------------------------

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces becomes "::".
  std::size_t compress = 8, best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    // The strict comparison keeps the first of equally long runs, and starting `best` at 1 leaves
    // a lone zero written out. With `compress` still 8, the loop below never meets it.
    if (j - i > best) best = j - i, compress = i;
    i = j;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == compress) {
      // The piece before has already written its own ":", so one more completes the "::"; at the
      // start there is none. 1:0:0:2:0:0:0:3 has its longest run at index 4, giving
      // "[1:0:0:2::3]", and eight zeros give "[::]".
      out += i == 0 ? "::" : ":";
      i += best - 1;
      continue;
    }
    char digits[4];
    int count = 0;
    unsigned v = address[i];
    // Digits come out lowest first and are then written backwards. The body runs before the test
    // so that a zero piece still gives "0".
    do digits[count++] = "0123456789abcdef"[v & 0xF], v >>= 4;
    while (v != 0);
    while (count > 0) out += digits[--count];
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ---- IPv4 -------------------------------------------------------------------

// Saturates well above 2^32 so that overlong parts still compare as too big.
constexpr std::uint64_t kNumberCap = std::uint64_t{1} << 40;

// "0x10" is 16, "010" is 8 and "10" is 10. A bare "0x" counts as 0, because nothing is left to
// reject after the prefix, while an empty part or a digit outside the radix, as in "08", gives
// nullopt.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    int digit = hex_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = value * radix + static_cast<unsigned>(digit);
    // Capping at each step keeps the next multiplication far from 64-bit overflow, while the loop
    // still goes on to reject bad digits further along.
    if (value > kNumberCap) value = kNumberCap;
  }
  return value;
}

bool ends_in_a_number(std::string_view input) {
  // One trailing dot is allowed ("1.2.3.4." is an address).
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::size_t dot = input.rfind('.');
  std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_digit(c);
    if (digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::expected<std::string, UrlError> parse_ipv4(std::string_view input) {
  const auto invalid = fail("invalid IPv4 address");
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::uint64_t numbers[4];
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    std::size_t dot = input.find('.', start);
    std::string_view part = input.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // Stops a fifth part before it would be written past the end of `numbers`.
    if (count == 4) return invalid;
    auto number = parse_ipv4_number(part);
    if (!number) return invalid;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i)
    if (numbers[i] > 255) return invalid;
  // The last number covers the bytes the missing parts leave.
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return invalid;
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((ipv4 >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

// ---- Domains ----------------------------------------------------------------

struct IdnaCloser {
  void operator()(UIDNA* idna) const noexcept { uidna_close(idna); }
};

// Opened once, on first use, and shared by later calls. A failed open is remembered as nullptr as
// well, and names that need IDNA are then refused.
const UIDNA* uts46() {
  static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    // CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength stay off: browsers
    // accept such hosts, and the forbidden code points are checked after.
    UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    if (U_FAILURE(status)) idna = nullptr;
    return std::unique_ptr<UIDNA, IdnaCloser>(idna);
  }();
  return instance.get();
}

// ICU reports these whatever the options; they belong to the checks left off.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Decides whether ICU is needed at all. The "xn--" prefix counts only at the start of a label and
// in either case, which is what the `| 0x20` folds.
bool needs_idna(std::string_view domain) noexcept {
  for (std::size_t i = 0; i < domain.size(); ++i) {
    if (static_cast<unsigned char>(domain[i]) >= 0x80) return true;
    // A Punycode label must be decoded and checked.
    if ((i == 0 || domain[i - 1] == '.') && i + 4 <= domain.size() &&
        (domain[i] | 0x20) == 'x' && (domain[i + 1] | 0x20) == 'n' && domain[i + 2] == '-' &&
        domain[i + 3] == '-')
      return true;
  }
  return false;
}

std::expected<std::string, UrlError> domain_to_ascii(std::string domain) {
  std::string result;
  if (!needs_idna(domain)) {
    // For such input ToASCII only lowercases.
    result = std::move(domain);
    for (char& c : result)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  } else {
    const UIDNA* idna = uts46();
    // ICU takes lengths as int32_t; this bound keeps both the input size and the buffer size below
    // within range.
    if (idna == nullptr || domain.size() > INT32_MAX / 8) return fail("invalid international domain name");
    result.resize(domain.size() + 64);
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                              result.data(), static_cast<int32_t>(result.size()),
                                              &info, &status);
      // On overflow ICU reports the length it needs, so a second attempt with that size should
      // fit. A second overflow falls through to the failure check.
      if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
        result.resize(static_cast<std::size_t>(length));
        continue;
      }
      // Problems with the name itself arrive in `info.errors` while `status` still reads as
      // success, so both must be checked.
      if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0)
        return fail("invalid international domain name");
      result.resize(static_cast<std::size_t>(length));
      break;
    }
  }
  // Input that was not empty can still map to nothing, for example a lone soft hyphen (U+00AD).
  if (result.empty()) return fail("invalid international domain name");
  // Checked on the mapped text, because mapping can produce forbidden characters: U+2100 becomes
  // "a/c".
  for (char c : result)
    if (is_forbidden_domain_code_point(c)) return fail("invalid domain character");
  return result;
}

// Empty input gives an empty host here, not an error. Non-ASCII bytes are encoded one by one, so
// "é" in UTF-8 becomes "%C3%A9".
std::expected<std::string, UrlError> parse_opaque_host(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (is_forbidden_host_code_point(c)) return fail("invalid domain character");
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x1F || b >= 0x7F) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::expected<std::string, UrlError> parse_url_host(std::string_view input, bool opaque) {
  // Tested before `opaque`, so bracketed addresses are read alike for both kinds of scheme.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return fail("invalid IPv6 address");
    auto address = parse_ipv6_text(input.substr(1, input.size() - 2));
    if (!address) return fail("invalid IPv6 address");
    return serialize_ipv6(*address);
  }
  if (opaque) return parse_opaque_host(input);
  if (input.empty()) return fail("empty host");
  std::string domain = percent_decode(input);
  if (!is_valid_utf8(domain)) domain = utf8_lossy(domain);
  auto ascii = domain_to_ascii(std::move(domain));
  if (!ascii) return ascii;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace varnitel
