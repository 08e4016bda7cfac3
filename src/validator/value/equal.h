#pragma once
// JSON equality by value, as "const", "enum" and "uniqueItems" need it:
// numbers are equal when their values are, however they are written (1,
// 1.0, 1e0 and 10e-1 are one value); strings by their bytes; arrays item by
// item; objects by their member sets.

#include <string_view>  // std::string_view

#include "json/value.h"

namespace varnitel {

/// Values of different kinds are never equal (the number 1 is not the
/// string "1"). Nesting of any depth is compared without recursion.
///   json_equal({"a": 1}, {"a": 1.0}) == true
bool json_equal(const Json& a, const Json& b);

/// Two number texts denote the same value: exactly, by sign, significant
/// digits and exponent, for exponents of any size (1e2000000 equals
/// 10e1999999; 1e-2000000 equals neither 0 nor 2e-2000000). A text that is
/// not a JSON number equals nothing.
bool numbers_equal(std::string_view left, std::string_view right);

}  // namespace varnitel
