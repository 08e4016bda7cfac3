// XML bodies to JSON values, with and without the hints of a schema.

#include <gtest/gtest.h>

#include "openapi/parameters/xml_hints.h"
#include "openapi/recorders/recording.h"
#include "recorders_test_util.h"

namespace varnitel {
namespace {

using testing::json;

// The converted value as compact JSON, or "error N".
std::string convert(std::string_view body, const XmlHints& hints = {}) {
  // A failure becomes "error" and the numeric code, so one string comparison covers both outcomes.
  auto value = xml_to_json(body, hints);
  if (!value) return "error " + std::to_string(static_cast<int>(value.error()));
  return testing::dump(*value);
}

TEST(XmlToJson, WithoutHints) {
  struct Case {
    const char* body;
    const char* expected;
  };
  // Without a schema, types are guessed from the text and the root's name is dropped. Children
  // with the same local name become an array, whatever their prefix. Text around a child is
  // joined, so "a " and " b" give two spaces, while text that is just white space disappears.
  // CDATA is neither trimmed nor decoded. Reading stops at the end of the root, so what follows
  // need not be well formed.
  const Case cases[] = {
      {"", "null"},
      {"<?xml version=\"1.0\"?><!-- only this -->", "null"},
      {"<n>42</n>", "42"},
      {"<n>4.50</n>", "4.5"},
      {"<n>true</n>", "true"},
      {"<n>null</n>", "\"null\""},
      {"<n>-</n>", "\"-\""},
      {"<n>1e999</n>", "1e999"},  // past the double range: the number as written
      {"<n>1e-999</n>", "1e-999"},
      {"<n>inf</n>", "\"inf\""},
      {"<e a=\"1\">x</e>", "{\"#text\":\"x\",\"a\":1}"},
      {"<r><item>1</item><item>2</item><item>3</item></r>", "{\"item\":[1,2,3]}"},
      {"<r><p:item>1</p:item><item>2</item></r>", "{\"item\":[1,2]}"},
      {"<r>a <b/> b</r>", "{\"#text\":\"a  b\",\"b\":null}"},
      {"<r>\n  <b>1</b>\n</r>", "{\"b\":1}"},
      {"<r>fish &amp; chips &#65;</r>", "\"fish & chips A\""},
      {"<r><![CDATA[  a &amp; b  ]]></r>", "\"  a &amp; b  \""},
      {"<r/>", "null"},
      {"<r a=\"1\"><a>2</a></r>", "{\"a\":2}"},  // a child replaces an attribute
      {"<whatever><x>1</x></whatever>trailing <junk", "{\"x\":1}"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xc3\xa9</r>", "\"caf\xc3\xa9\""},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.body), c.expected) << c.body;
}

TEST(XmlToJson, Failures) {
  // Just the word "error" is compared, so the code for each body is left open. The last body shows
  // that an entity declared in the DOCTYPE is refused, not expanded.
  const char* bodies[] = {
      "<r>&nbsp;</r>",         // entity outside the five
      "<r><a></r>",            // mismatched end tag
      "<r>",                   // ends inside the root
      "<r>\xff</r>",           // text that is not UTF-8
      "<r a=\"\xff\"/>",       // attribute value that is not UTF-8
      "<r\xff/>",              // name that is not UTF-8
      "<r><![CDATA[\xff]]></r>",
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>",
  };
  for (const char* body : bodies) EXPECT_EQ(convert(body).substr(0, 5), "error") << body;
}

TEST(XmlToJson, NestingIsBounded) {
  // The depth has to be refused with an error while reading; 100000 levels handled by plain
  // recursion could exhaust the stack. The second half shows that 100 levels still convert.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  EXPECT_EQ(convert(deep), "error 5");
  std::string fine;
  for (int i = 0; i < 100; ++i) fine += "<a>";
  fine += "1";
  for (int i = 0; i < 100; ++i) fine += "</a>";
  EXPECT_NE(convert(fine).substr(0, 5), "error");
}

TEST(XmlToJson, TypedByHints) {
  // Each property stands for one rule of conversion: a single type, a union, a plain or wrapped
  // array, an attribute, and a name in XML that differs from the property's.
  XmlHints hints = build_xml_hints(json(R"({
    "type": "object",
    "properties": {
      "i": {"type": "integer"},
      "n": {"type": "number"},
      "si": {"type": ["string", "integer"]},
      "b": {"type": "boolean"},
      "s": {"type": "string"},
      "o": {"type": "object"},
      "arr": {"type": "array", "items": {"type": "integer"}},
      "tags": {"type": "array", "xml": {"wrapped": true}, "items": {"type": "string"}},
      "id": {"type": "integer", "xml": {"attribute": true}},
      "code": {"type": "integer", "xml": {"name": "Code"}}
    }
  })"));
  struct Case {
    const char* body;
    const char* expected;
  };
  // A hint applies only if the text fits it: "007" becomes 7, but "3.0" is no integer and "YES" no
  // boolean, so both stay strings. If string is among the types, the text is kept. Empty elements
  // take the empty value of their type. Items of an array stay strings even under integer items. A
  // wrapped array takes its children under any name and drops its own text and attributes. Both
  // Code and code end up under the property's name.
  const Case cases[] = {
      {"<r><i>007</i></r>", "{\"i\":7}"},
      {"<r><i>+3</i></r>", "{\"i\":3}"},
      {"<r><i>3.0</i></r>", "{\"i\":\"3.0\"}"},
      {"<r><n>3</n></r>", "{\"n\":3.0}"},
      {"<r><si>3</si></r>", "{\"si\":\"3\"}"},
      {"<r><b>0</b></r>", "{\"b\":false}"},
      {"<r><b>YES</b></r>", "{\"b\":\"YES\"}"},
      {"<r><s/><o/><arr/><x/></r>", "{\"arr\":[],\"o\":{},\"s\":\"\",\"x\":null}"},
      {"<r><arr>5</arr></r>", "{\"arr\":[\"5\"]}"},
      {"<r><arr>5</arr><arr>6</arr></r>", "{\"arr\":[\"5\",\"6\"]}"},
      {"<r><tags a=\"1\">text<t>x</t><u>y</u></tags></r>", "{\"tags\":[\"x\",\"y\"]}"},
      {"<r><tags/></r>", "{\"tags\":[]}"},
      {"<r><tags></tags></r>", "{\"tags\":[]}"},
      {"<r id=\"12\" other=\"12\"/>", "{\"id\":12,\"other\":12}"},
      {"<r><Code>5</Code></r>", "{\"code\":5}"},
      {"<r><code>5</code></r>", "{\"code\":5}"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.body, hints), c.expected) << c.body;
}

TEST(XmlToJson, ArrayChildHoldingAnArrayStaysAsIs) {
  XmlHints hints = build_xml_hints(json(R"({
    "properties": {"list": {"type": "array", "xml": {"wrapped": true}}}
  })"));
  // The two <i> children would form an array by themselves; the wrapper must not put that into
  // another one, so the result is [1,2] and not [[1,2]].
  EXPECT_EQ(convert("<r><list><i>1</i><i>2</i></list></r>", hints), "{\"list\":[1,2]}");
}

TEST(TypedTextValue, Table) {
  struct Case {
    const char* text;
    JsonTypeBits types;
    const char* expected;
  };
  // Types of 0 mean no hint, so the value is guessed: 9223372036854775808 is one past the largest
  // signed 64-bit integer and becomes a double. With null and string both allowed, "NULL" is read
  // as null. A number hint writes "0" as 0.0, an integer hint turns "-0" into 0, and text that
  // fits no given type stays a string.
  const Case cases[] = {
      {"TRUE", 0, "true"},
      {"+", 0, "\"+\""},
      {"9223372036854775808", 0, "9.223372036854776e18"},
      {"", 0, "\"\""},
      {"NULL", kTypeNull | kTypeString, "null"},
      {"1", kTypeBoolean, "true"},
      {"on", kTypeBoolean, "\"on\""},
      {"-0", kTypeInteger, "0"},
      {"0", kTypeNumber, "0.0"},
      {".5", kTypeNumber, "0.5"},
      {"inf", kTypeNumber, "\"inf\""},
      {"12", kTypeObject, "\"12\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(testing::dump(typed_text_value(c.text, c.types)), c.expected) << c.text << " " << int(c.types);
}

}  // namespace
}  // namespace varnitel
