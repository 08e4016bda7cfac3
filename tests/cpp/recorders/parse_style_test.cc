// Style decoding: the array and object readings of every style and format.

#include <gtest/gtest.h>

#include "openapi/parameters/parameter.h"
#include "openapi/parameters/parse.h"
#include "recorders_test_util.h"

namespace varnitel {
namespace {

using testing::dump;
using testing::json;

// These name the bool argument of the decoders that picks the array or the object reading.
constexpr bool kArray = false;
constexpr bool kObject = true;

// Both decoders get the same text, to show where they differ: one takes pieces in turn as key and
// value, the other needs "=" inside a piece.
TEST(DecodeStyle, Pairs) {
  struct Case {
    const char* text;
    const char* alternating;
    const char* key_value;  // on ','
  };
  // Alternating pairs drop a last key without a value, so "a,1,b" loses b, but the trailing comma
  // in "a,1,b," supplies an empty value and b stays. Key-value pairs skip pieces without "=" and
  // split at the first one, so "a=b=c" gives a the value "b=c". A repeated key keeps its last
  // value. Expected objects list their keys sorted, not in input order.
  const Case cases[] = {
      {"R,100,G,200", R"({"G":"200","R":"100"})", "{}"},
      {"a,1,b", R"({"a":"1"})", "{}"},
      {"a,1,b,", R"({"a":"1","b":""})", "{}"},
      {",", R"({"":""})", "{}"},
      {"", "{}", "{}"},
      {"k,x,k,y", R"({"k":"y"})", "{}"},
      {"R=100,G=200", R"({"R=100":"G=200"})", R"({"G":"200","R":"100"})"},
      {"a=b=c", "{}", R"({"a":"b=c"})"},
      {"a=,=x", R"({"a=":"=x"})", R"({"":"x","a":""})"},
      {"x,a=1", R"({"x":"a=1"})", R"({"a":"1"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dump(decode_alternating_pairs(c.text)), c.alternating) << c.text;
    EXPECT_EQ(dump(decode_key_value_pairs(c.text, ',')), c.key_value) << c.text;
  }
}

TEST(DecodeStyle, QueryPathHeaderCookie) {
  // Typed items show whether a style converts its pieces: "3,4" gives [3,4] in simple style but
  // ["3","4"] in matrix style. A piece that is no integer stays text, so the gap in "3,,4" becomes
  // "".
  const Json integers = json(R"({"type": "array", "items": {"type": "integer"}})");
  const Json any = empty_schema();
  // Path styles carry a prefix. Label drops its leading dot if there is one, and in "..3.4" the
  // second dot adds no empty item. A lone dot is an array of one empty string but an empty object.
  // Matrix drops each name up to "=", and a segment without "=" adds nothing, so ";a=1;b;c=3"
  // gives two items.
  const auto S = ParameterStyle::Simple, L = ParameterStyle::Label, M = ParameterStyle::Matrix;
  // In the query, exploded values and deepObject are not split: "a,b" stays one string, since
  // exploded items arrive under keys of their own. Space-delimited text is split into an array
  // even when the object reading is asked for.
  const auto F = ParameterStyle::Form, SD = ParameterStyle::SpaceDelimited, PD = ParameterStyle::PipeDelimited,
             D = ParameterStyle::DeepObject;
  struct Case {
    const char* name;
    // The decoders run while the table is being built; the loop at the end only compares their
    // results, and the case name identifies a failure.
    Json value;
    const char* expected;
  };
  // Headers allow blanks around the commas, and these are trimmed. Blanks beside "=" are kept, so
  // "b = 2" gives the key "b " and the value " 2". Cookies follow the query form: split on commas
  // unless exploded.
  const Case cases[] = {
      {"query form empty array", decode_query_style("", false, F, kArray, any), R"([""])"},
      {"query form empty object", decode_query_style("", false, F, kObject, any), "{}"},
      {"query form trailing comma", decode_query_style("a,b,", false, F, kArray, any), R"(["a","b",""])"},
      {"query form gaps", decode_query_style("3,,4", false, F, kArray, integers), R"([3,"",4])"},
      {"query form exploded", decode_query_style("a,b", true, F, kArray, any), R"("a,b")"},
      {"query space object", decode_query_style("R 100 G 200", false, SD, kObject, any), R"(["R","100","G","200"])"},
      {"query pipes", decode_query_style("1|2", false, PD, kArray, integers), "[1,2]"},
      {"query pipes exploded", decode_query_style("1|2", true, PD, kArray, integers), R"("1|2")"},
      {"query deepObject", decode_query_style("a,b", false, D, kArray, any), R"("a,b")"},
      {"path simple", decode_path_style("3,4", false, S, kArray, integers), "[3,4]"},
      {"path simple object exploded", decode_path_style("a=1,,b=2,c", true, S, kObject, any), R"({"a":"1","b":"2"})"},
      {"path simple object", decode_path_style("a,1", false, S, kObject, any), R"({"a":"1"})"},
      {"path label", decode_path_style(".3,4", false, L, kArray, integers), "[3,4]"},
      {"path label no prefix", decode_path_style("3,4", false, L, kArray, integers), "[3,4]"},
      {"path label exploded", decode_path_style("..3.4", true, L, kArray, integers), "[3,4]"},
      {"path label lone dot object", decode_path_style(".", false, L, kObject, any), "{}"},
      {"path label lone dot array", decode_path_style(".", false, L, kArray, any), R"([""])"},
      {"path label exploded object", decode_path_style(".a=1.b=2", true, L, kObject, any), R"({"a":"1","b":"2"})"},
      {"path matrix", decode_path_style(";id=3,4", false, M, kArray, integers), R"(["3","4"])"},
      {"path matrix object", decode_path_style(";id=a,1,b,2", false, M, kObject, any), R"({"a":"1","b":"2"})"},
      {"path matrix no =", decode_path_style(";color", false, M, kArray, any), "[]"},
      {"path matrix no = object", decode_path_style(";color", false, M, kObject, any), "{}"},
      {"path matrix exploded", decode_path_style(";id=3;id=4", true, M, kArray, integers), R"(["3","4"])"},
      {"path matrix exploded skips", decode_path_style(";a=1;b;c=3", true, M, kArray, any), R"(["1","3"])"},
      {"path matrix exploded none", decode_path_style(";b", true, M, kArray, any), "[]"},
      {"path matrix exploded object", decode_path_style(";a=1;b=2", true, M, kObject, any), R"({"a":"1","b":"2"})"},
      {"header array", decode_header_value("1,2", false, kArray, integers), "[1,2]"},
      {"header object exploded", decode_header_value("a=1,b=2", true, kObject, any), R"({"a":"1","b":"2"})"},
      {"header object", decode_header_value("a,1", false, kObject, any), R"({"a":"1"})"},
      {"header list spaces", decode_header_value("1, 2 ,\t3", false, kArray, integers), "[1,2,3]"},
      {"header object spaces", decode_header_value("a=1, b = 2", true, kObject, any), R"({"a":"1","b ":" 2"})"},
      {"cookie array", decode_cookie_value("1,2", false, kArray, integers), "[1,2]"},
      {"cookie exploded", decode_cookie_value("1,2", true, kArray, integers), R"("1,2")"},
      {"cookie object", decode_cookie_value("a,1", false, kObject, any), R"({"a":"1"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump(c.value), c.expected) << c.name;
}

// The format alone picks the separator; the schema then decides how the pieces are read.
TEST(DecodeStyle, SwaggerFormats) {
  const Json strings = json(R"({"type": "array", "items": {"type": "string"}})");
  // Admitting strings next to integers is what keeps "1,2" as two strings below; with integer
  // items alone the pieces would become numbers.
  const Json mixed = json(R"({"type": "array", "items": {"type": ["integer", "string"]}})");
  // Multi sends each item as a repeated key, so a single value is not split at its comma.
  EXPECT_EQ(dump(decode_collection_format("a,b", CollectionFormat::Multi, strings)), R"("a,b")");
  EXPECT_EQ(dump(decode_collection_format("a,b", CollectionFormat::Csv, strings)), R"(["a","b"])");
  // Tab is the sole separator here, so the space inside "a b" survives.
  EXPECT_EQ(dump(decode_collection_format("a b\tc", CollectionFormat::Tsv, strings)), R"(["a b","c"])");
  EXPECT_EQ(dump(decode_collection_format("a b", CollectionFormat::Ssv, strings)), R"(["a","b"])");
  EXPECT_EQ(dump(decode_collection_format("a|b", CollectionFormat::Pipes, strings)), R"(["a","b"])");
  // Items that admit strings stay strings, even when they look numeric.
  EXPECT_EQ(dump(decode_collection_format("1,2", CollectionFormat::Csv, mixed)), R"(["1","2"])");
  // Pieces of an untyped array: booleans and strings, never numbers.
  EXPECT_EQ(dump(split_items("1,5,null", ',', empty_schema(), CoercionProfile::query(false, ParameterStyle::Form))),
            R"([true,"5",null])");
}

}  // namespace
}  // namespace varnitel
