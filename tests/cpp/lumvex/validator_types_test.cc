// The JSON type vocabulary and the integer tests (they live in
// src/validator/types.h, shared by every subsystem; tested here with their
// first user).

#include <gtest/gtest.h>

#include "support/panic.h"
#include "validator/types.h"

namespace varnitel {
namespace {

// Each name maps to a bit of its own, the powers of two from 1 to 64, so several types fit in one
// integer set without overlap.
TEST(ValidatorTypes, TypeFromName) {
  EXPECT_EQ(type_from_name("null"), 1);
  EXPECT_EQ(type_from_name("boolean"), 2);
  EXPECT_EQ(type_from_name("integer"), 4);
  EXPECT_EQ(type_from_name("number"), 8);
  EXPECT_EQ(type_from_name("string"), 16);
  EXPECT_EQ(type_from_name("array"), 32);
  EXPECT_EQ(type_from_name("object"), 64);
  // The match is exact in case and spacing. Unknown names give 0, which is none of the type bits
  // and so cannot be taken for a type.
  for (const char* unknown : {"Integer", "int", "", " string", "string ", "OBJECT"})
    EXPECT_EQ(type_from_name(unknown), 0) << unknown;
}

TEST(ValidatorTypes, SetForms) {
  JsonTypeSet set;
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(set.listed(), "");
  EXPECT_EQ(set.parenthesised(), "()");
  set.insert(JsonType::String);
  set.insert(JsonType::Integer);
  // The order is that of the type bits, not of insertion: String (16) went in first but prints
  // after Integer (4).
  EXPECT_EQ(set.listed(), "\"integer\", \"string\"");
  EXPECT_EQ(set.parenthesised(), "(integer, string)");
  EXPECT_TRUE(set.contains(JsonType::Integer));
  // Membership is per bit: a set holding integer does not thereby hold number.
  EXPECT_FALSE(set.contains(JsonType::Number));
  EXPECT_EQ(JsonTypeSet(kAllJsonTypes).parenthesised(), "(null, boolean, integer, number, string, array, object)");
  EXPECT_EQ(json_type_name(JsonType::Object), "object");
  EXPECT_THROW(json_type_name(static_cast<JsonType>(128)), InternalError);
  try {
    // 3 is the null bit 1 plus the boolean bit 2, so it is a union and has no single name.
    json_type_name(static_cast<JsonType>(3));
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "Invalid JsonType representation: 3");
  }
}

// Here the spelling decides: a text with a decimal point is refused even when its value is whole,
// as with "1.0", while "100e-2" passes because 100 divided by 100 is 1.
TEST(ValidatorTypes, IntegerDraft4) {
  for (const char* yes : {"1", "-0", "12345678901234567890123", "-12345678901234567890123", "1e2", "1E+2",
                          "100e-2", "1e1000000", "+5", "18446744073709551615", "-9223372036854775808",
                          "1e1000001", "0e1000001", "1e99999999999999999999999"})
    EXPECT_TRUE(is_integer_text_draft4(yes)) << yes;
  for (const char* no : {"1.0", "1.5e1", "2.50", "1.5", "1e-2", "1e-1000001", "1e-99999999999999999999999", "abc"})
    EXPECT_FALSE(is_integer_text_draft4(no)) << no;
}

// Here the value decides, so "1.5e1" passes as 15 and "0.5e1" as 5. Zero stays an integer under
// any exponent, however negative.
TEST(ValidatorTypes, IntegerByValue) {
  // Exact for every exponent: 1e-1000001 has the double 0 and is no integer.
  for (const char* yes : {"1", "-0", "1.0", "1.5e1", "0.5e1", "1e2", "-0.0", "100e-2", "1e1000000", "1e1000001",
                          "0e1000001", "12345678901234567890123", "2.000", "1e99999999999999999999999",
                          "0e-99999999999999999999999"})
    EXPECT_TRUE(is_integer_text(yes)) << yes;
  for (const char* no : {"1.5", "2.5", "1e-2", "1e-1000001", "12e-1", "1e-99999999999999999999999", "abc", ""})
    EXPECT_FALSE(is_integer_text(no)) << no;
}

}  // namespace
}  // namespace varnitel
