#pragma once
// Punycode decoding (RFC 3492) for the A-labels of host names; private to
// the format checkers.

#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

/// Decodes the part of an A-label after "xn--" into UTF-8 and appends it to
/// `out`; false for anything that is not Punycode. The basic code points come
/// before the last "-" (a "-" that is the first byte delimits nothing, so it
/// is then read as a digit and fails), digits are a-z, A-Z (0 to 25) and 0-9
/// (26 to 35), and any 32-bit overflow, surrogate or value above U+10FFFF is
/// refused.
bool punycode_decode(std::string_view input, std::string& out);

}  // namespace varnitel
