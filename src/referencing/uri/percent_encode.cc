// Percent-encoding of JSON Pointers for URI fragments: RFC 3986's
// unreserved characters, its sub-delimiters, ":", "@" and "/" stay; every
// other byte (each byte of a non-ASCII character included) becomes "%XX".

#include "referencing/uri/uri.h"

#include <array>  // std::array

namespace varnitel {
namespace {

constexpr auto kKept = [] {
  std::array<bool, 256> kept{};
  for (char c = 'a'; c <= 'z'; ++c) kept[static_cast<unsigned char>(c)] = true;
  for (char c = 'A'; c <= 'Z'; ++c) kept[static_cast<unsigned char>(c)] = true;
  for (char c = '0'; c <= '9'; ++c) kept[static_cast<unsigned char>(c)] = true;
  for (char c : std::string_view("!$&'()*+,-./:;=@_~")) kept[static_cast<unsigned char>(c)] = true;
  return kept;
}();

}  // namespace

void percent_encode_into(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t run = 0;  // kept bytes are appended in runs
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (kKept[byte]) continue;
    out.append(text.substr(run, i - run));
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
    run = i + 1;
  }
  out.append(text.substr(run));
}

}  // namespace varnitel
