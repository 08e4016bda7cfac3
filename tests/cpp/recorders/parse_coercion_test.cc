// Value coercion: readings in order, candidates per admitted type, and the
// hints of items and assembled members.

#include <gtest/gtest.h>

#include "openapi/parameters/parameter.h"
#include "openapi/parameters/parse.h"
#include "recorders_test_util.h"

namespace varnitel {
namespace {

using testing::json;

// With numeric_hint set, text that looks numeric stays a string where strings are admitted: "123"
// then gives one candidate instead of 123 and "123".
ValueHints types(JsonTypeBits bits, bool numeric_hint = false) {
  return {.numeric_hint = numeric_hint, .explode = true, .style = ParameterStyle::Form, .json_types = bits};
}

// Candidates joined by " | ".
std::string candidates(std::string_view text, const ValueHints& hints,
                       CoercionProfile profile = CoercionProfile::query(false, ParameterStyle::Form),
                       const Json& schema = empty_schema()) {
  std::vector<Json> out;
  coerce_candidates(text, hints, profile, schema, out);
  std::string joined;
  // Values are dumped as JSON, so quotes in the expected text tell the string "42" from the number
  // 42.
  for (const Json& value : out) joined += (joined.empty() ? "" : " | ") + testing::dump(value);
  return joined;
}

// Candidate order is part of the contract: boolean comes before integer, integer before number,
// and null before string. So "1" gives true, then 1, and "5" gives 5, then 5.0.
TEST(CoerceCandidates, Table) {
  constexpr JsonTypeBits I = kTypeInteger, N = kTypeNumber, B = kTypeBoolean, S = kTypeString, Z = kTypeNull;
  struct Case {
    const char* text;
    ValueHints hints;
    const char* expected;
  };
  // Integers span the signed 64-bit minimum to the unsigned 64-bit maximum; one step beyond either
  // end stays text, or becomes a double if numbers are admitted. One leading zero is tolerated
  // ("042"), two are not ("0042"). "0e999" is truly zero and so becomes 0.0, while "1e-2000000"
  // would only be rounded to zero and keeps its text. NaN and infinity have no JSON form and
  // become null. Text that fits no admitted type falls back to a string.
  const Case cases[] = {
      // integer only: one reading
      {"42", types(I), "42"},
      {"4x2", types(I), "\"4x2\""},
      {"+42", types(I), "42"},
      {"042", types(I), "42"},
      {"0042", types(I), "\"0042\""},
      {"-0", types(I), "0"},
      {"-9223372036854775808", types(I), "-9223372036854775808"},
      {"-9223372036854775809", types(I), "\"-9223372036854775809\""},
      {"18446744073709551615", types(I), "18446744073709551615"},
      {"18446744073709551616", types(I), "\"18446744073709551616\""},
      {"-", types(I), "\"-\""},
      {"", types(I), "\"\""},
      // integer and number
      {"18446744073709551616", types(I | N), "1.8446744073709552e19"},
      {"5", types(I | N), "5 | 5.0"},
      {"0.5", types(I | N), "0.5"},
      // number only
      // A value the double would turn into zero or infinity keeps its text.
      {"1e999", types(N), "1e999"},
      {"2E+400", types(N), "2E+400"},
      {"1e-2000000", types(N), "1e-2000000"},
      {"-1e-2000000", types(N), "-1e-2000000"},
      // ... in the JSON grammar where it is not written so
      {"-01e-400", types(N), "-1e-400"},
      {"+00.5e-999", types(N), "0.5e-999"},
      {"-1.E999", types(N), "-1e999"},
      {"0e999", types(N), "0.0"},
      {"nan", types(N), "null"},
      {"-Infinity", types(N), "null"},
      {".5", types(N), "0.5"},
      {"5.", types(N), "5.0"},
      {"1.50", types(N), "1.5"},
      {"0x10", types(N), "\"0x10\""},
      {" 5", types(N), "\" 5\""},
      {"1e", types(N), "\"1e\""},
      // booleans
      {"YES", types(B), "true"},
      {"Off", types(B), "false"},
      {"2", types(B), "\"2\""},
      {"", types(B), "\"\""},
      {"1", types(B | I), "true | 1"},
      // null
      {"NULL", types(Z | S), "null | \"NULL\""},
      {"nul", types(Z | S), "\"nul\""},
      // string preference
      {"123", types(I | S, true), "\"123\""},
      {"123", types(I | S), "123 | \"123\""},
      // nothing admitted
      {"abc", types(0), "\"abc\""},
      {"1", types(0), "\"1\""},
      // candidates never empty
      {"x", types(I | N), "\"x\""},
  };
  // The cast makes the type bits print as a number even if JsonTypeBits is a character-sized type.
  for (const Case& c : cases)
    EXPECT_EQ(candidates(c.text, c.hints), c.expected) << c.text << " types " << int(c.hints.json_types);
}

TEST(CoerceText, FirstReadingWins) {
  // Runs the single-value entry point, whose result should equal the first entry that the
  // candidate list would have for the same types.
  auto text = [](std::string_view t, JsonTypeBits bits) {
    return testing::dump(coerce_text(t, types(bits), CoercionProfile::query(false, ParameterStyle::Form), empty_schema()));
  };
  EXPECT_EQ(text("1", kTypeBoolean | kTypeInteger), "true");
  EXPECT_EQ(text("5", kTypeInteger | kTypeNumber), "5");
  // Array is tried before object and object before string. Without the array bit, the next line
  // reads the same text as a key followed by its value.
  EXPECT_EQ(text("a,b", kTypeArray | kTypeObject | kTypeString), "[\"a\",\"b\"]");
  EXPECT_EQ(text("a,b", kTypeObject | kTypeString), "{\"a\":\"b\"}");
}

TEST(CoerceCandidates, ArrayAndObjectReadings) {
  // Both container types are admitted, so one text gives two readings: split at commas, or paired
  // up as key and value.
  ValueHints hints = types(kTypeArray | kTypeObject);
  EXPECT_EQ(candidates("a,b", hints), "[\"a\",\"b\"] | {\"a\":\"b\"}");
  // The empty items schema admits booleans: "1" reads as true.
  EXPECT_EQ(candidates("a,1", hints), "[\"a\",true] | {\"a\":\"1\"}");
}

TEST(CoerceCandidates, PathPrefixesOfPrimitiveValues) {
  ValueHints integer = types(kTypeInteger);
  // The label dot is removed before the integer is read. With Simple style below, the dot stays,
  // ".5" is no integer, and the text comes back as a string.
  EXPECT_EQ(candidates(".5", integer, CoercionProfile::path(false, ParameterStyle::Label)), "5");
  EXPECT_EQ(candidates(";id=5", integer, CoercionProfile::path(false, ParameterStyle::Matrix)), "5");
  // A matrix segment without "=" has no value, which reads as the empty string rather than the
  // name "id".
  EXPECT_EQ(candidates(";id", types(kTypeString), CoercionProfile::path(false, ParameterStyle::Matrix)), "\"\"");
  // The prefix is optional: text without the dot is read as it stands.
  EXPECT_EQ(candidates("5", integer, CoercionProfile::path(false, ParameterStyle::Label)), "5");
  // Simple style keeps the text as it is.
  EXPECT_EQ(candidates(".5", integer, CoercionProfile::path(false, ParameterStyle::Simple)), "\".5\"");
  // The array reading still sees the prefix and removes it itself.
  Json schema = json(R"({"type": "array", "items": {"type": "integer"}})");
  // Just one candidate results, because "3,4" is no integer once ";id=" is gone. The matrix items
  // stay strings although the schema asks for integers.
  EXPECT_EQ(candidates(";id=3,4", types(kTypeArray | kTypeInteger), CoercionProfile::path(false, ParameterStyle::Matrix),
                       schema),
            "[\"3\",\"4\"]");
}

TEST(ValueHintsOf, ItemsAndSchemas) {
  ItemHints items = item_value_hints(json(R"({"type": "array", "items": {"type": ["integer", "string"]}})"));
  EXPECT_EQ(items.hints.json_types, kTypeInteger | kTypeString);
  EXPECT_TRUE(items.hints.numeric_hint);  // items that admit strings stay strings

  ItemHints nested = item_value_hints(json(R"({"items": {"type": ["array", "object", "integer"]}})"));
  // Array and object are dropped from the item types, so an item of a delimited list is read as a
  // primitive. With no string type left, numeric_hint stays off.
  EXPECT_EQ(nested.hints.json_types, kTypeInteger);
  EXPECT_FALSE(nested.hints.numeric_hint);

  ItemHints none = item_value_hints(json(R"({"type": "array"})"));
  // Comparing addresses checks that the shared empty schema is referred to, not copied.
  EXPECT_EQ(&none.schema, &empty_schema());
  // 31 is 1 + 2 + 4 + 8 + 16, a bit for each type except array and object.
  EXPECT_EQ(none.hints.json_types, 31);

  // Type names are case-sensitive. "Integer" is unknown and leaves the items as if untyped, which
  // admits strings and so sets numeric_hint.
  ItemHints broken = item_value_hints(json(R"({"items": {"type": "Integer"}})"));
  EXPECT_EQ(broken.hints.json_types, 31);
  EXPECT_TRUE(broken.hints.numeric_hint);

  // Unlike item hints, the hints of a whole schema keep the array bit. A "type" of the wrong JSON
  // kind, as in the next line, admits everything.
  EXPECT_EQ(schema_value_hints(json(R"({"type": ["array", "null"]})")).json_types, kTypeArray | kTypeNull);
  EXPECT_EQ(schema_value_hints(json(R"({"type": 1})")).json_types, kAnyType);
}

}  // namespace
}  // namespace varnitel
