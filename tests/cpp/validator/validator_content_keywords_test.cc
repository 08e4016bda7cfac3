// The content keywords: Drafts 6 and 7 check encodings and media types
// (decoding first when both are given), names the options do not know leave
// the keywords inert, and from 2019-09 on the keywords only annotate.

#include <gtest/gtest.h>

#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compile;
using testing::compiled;
using testing::expect_schema_errors;
using testing::parse;
using testing::trace_events;
using Events = std::vector<std::string>;

// Runs content schemas through compilation, validation, tracing and `apply`, first under Draft 7,
// where a bad string is an error, then under 2019-09 and later, where the same string passes and
// the keyword's value comes back as an annotation. Inert keywords are recognised by a validator
// with no entries and an empty trace. The schema below is shared by the check and trace tests;
// with it a string can fail as base64, as UTF-8 once decoded, or as JSON.
constexpr std::string_view kBoth = R"({"contentMediaType": "application/json", "contentEncoding": "base64"})";

TEST(ValidatorContent, ChecksOfDraft7) {
  struct Row {
    std::string_view schema;
    std::string_view instance;
    std::string_view keyword;  // empty: valid
    std::string_view message;
    std::string_view schema_path;
  };
  // The encoded samples: "e30=" decodes to {}, "ew==" to a lone { that is not JSON, and "/w==" to
  // the byte 0xFF, which is not UTF-8 and is blamed on "contentEncoding". Messages quote the
  // instance as given, not its decoded content. The number 5 passes because only strings are
  // checked.
  const Row rows[] = {
      {R"({"contentMediaType": "application/json"})", R"("{\"a\": 1}")", "", "", ""},
      {R"({"contentMediaType": "application/json"})", "5", "", "", ""},
      {R"({"contentMediaType": "application/json"})", R"("{")", "contentMediaType",
       R"("{" is not compliant with "application/json" media type)", "/contentMediaType"},
      {R"({"contentEncoding": "base64"})", R"("aGk=")", "", "", ""},
      {R"({"contentEncoding": "base64"})", R"("aGk")", "contentEncoding",
       R"("aGk" is not compliant with "base64" content encoding)", "/contentEncoding"},
      {R"({"contentEncoding": "base16"})", R"("4a6b")", "", "", ""},
      {R"({"contentEncoding": "base16"})", R"("4A6")", "contentEncoding",
       R"("4A6" is not compliant with "base16" content encoding)", "/contentEncoding"},
      // Both: decoded first, then the media type of the content.
      {kBoth, R"("e30=")", "", "", ""},
      {kBoth, R"("e30")", "contentEncoding", R"("e30" is not compliant with "base64" content encoding)",
       "/contentEncoding"},
      {kBoth, R"("ew==")", "contentMediaType", R"("ew==" is not compliant with "application/json" media type)",
       "/contentMediaType"},
      {kBoth, R"("/w==")", "contentEncoding", "invalid utf-8 sequence of 1 bytes from index 0", "/contentEncoding"},
      {R"({"properties": {"a": {"contentMediaType": "application/json", "contentEncoding": "base64"}}})",
       R"({"a": "e30"})", "contentEncoding", R"("e30" is not compliant with "base64" content encoding)",
       "/properties/a/contentEncoding"},
  };
  for (const Row& row : rows) {
    Validator validator = compiled(row.schema, Draft::Draft7);
    ErrorPtr error = validator.validate(parse(row.instance));
    // Valid rows end here, since there is no error to dereference below.
    if (row.keyword.empty()) {
      EXPECT_FALSE(error) << row.schema << " with " << row.instance;
      continue;
    }
    ASSERT_TRUE(error) << row.schema << " with " << row.instance;
    EXPECT_EQ(describe_error(*error), (ErrorDescription{std::string(row.keyword), std::string(row.message)}));
    EXPECT_EQ(error->schema_path.text(), row.schema_path) << row.instance;
  }
}

TEST(ValidatorContent, TraceOfDraft7) {
  // The combined check reports its one outcome at both keywords.
  Validator both = compiled(kBoth, Draft::Draft7);
  // "contentEncoding" is reported first although the schema names "contentMediaType" first.
  EXPECT_EQ(trace_events(both, R"("e30=")"), (Events{" /contentEncoding P", " /contentMediaType P"}));
  // "ew==" is correct base64 and only the JSON is bad, yet "contentEncoding" is marked as failed
  // too, because both events share the one outcome.
  EXPECT_EQ(trace_events(both, R"("ew==")"), (Events{" /contentEncoding F", " /contentMediaType F"}));
  EXPECT_EQ(trace_events(both, "5"), (Events{" /contentEncoding N", " /contentMediaType N"}));
  EXPECT_EQ(trace_events(compiled(R"({"contentEncoding": "base64"})", Draft::Draft7), R"("aGk")"),
            Events{" /contentEncoding F"});
}

TEST(ValidatorContent, UnknownNamesAreInert) {
  for (std::string_view schema : {
           R"({"contentMediaType": "text/plain"})",
           R"({"contentEncoding": "base58"})",
           R"({"contentMediaType": "text/plain", "contentEncoding": "base64"})",
           R"({"contentMediaType": "application/json", "contentEncoding": "base58"})",
           R"({"contentMediaType": "text/plain", "contentEncoding": 5})",
       }) {
    Validator validator = compiled(schema, Draft::Draft7);
    // One unknown name disables the pair: "base64" is not checked beside "text/plain", nor
    // "application/json" beside "base58". Beside an unknown media type even the encoding 5 is no
    // schema error.
    EXPECT_TRUE(validator.root().entries().empty()) << schema;
    EXPECT_EQ(trace_events(validator, R"("{")"), Events{}) << schema;
  }
  // A media type the options register is checked with their function.
  ValidatorOptions options;
  // The function receives the string's text and returns whether it complies, so here just the
  // empty string fails.
  options.media_types.emplace("text/plain", ContentCheck([](std::string_view text) { return !text.empty(); }));
  auto validator = compile(R"({"contentMediaType": "text/plain"})", Draft::Draft7, std::move(options));
  ASSERT_TRUE(validator);
  EXPECT_TRUE(validator->is_valid(parse(R"("x")")));
  EXPECT_FALSE(validator->is_valid(parse(R"("")")));
}

TEST(ValidatorContent, SchemaErrors) {
  // In the last row the media type is known, so the encoding's value is examined and 5 is refused,
  // unlike beside "text/plain" above.
  expect_schema_errors({
      {R"({"contentEncoding": 5})", R"(5 is not of type "string")", "/contentEncoding", Draft::Draft7},
      {R"({"contentMediaType": null})", R"(null is not of type "string")", "/contentMediaType", Draft::Draft7},
      {R"({"contentMediaType": "application/json", "contentEncoding": 5})", R"(5 is not of type "string")",
       "/contentEncoding", Draft::Draft7},
  });
}

TEST(ValidatorContent, AnnotationsFrom201909) {
  Validator media = compiled(R"({"contentMediaType": "application/json"})", Draft::Draft201909);
  // A lone brace is not JSON; Draft 7 rejects it under this same schema.
  EXPECT_TRUE(media.is_valid(parse(R"("{")")));
  EXPECT_EQ(trace_events(media, R"("{")"), Events{" /contentMediaType P"});
  EXPECT_EQ(trace_events(media, "5"), Events{" /contentMediaType N"});
  ApplyResult applied = media.apply(parse(R"("{")"));
  ASSERT_EQ(applied.children.size(), 1u);
  EXPECT_EQ(applied.children[0].annotations, parse(R"("application/json")"));
  // For a non-string the keyword still has its unit among the children, but that unit carries no
  // annotation.
  EXPECT_FALSE(media.apply(parse("5")).children[0].annotations);

  // "contentSchema" annotates only beside "contentMediaType", whatever that
  // holds; non-string content keywords are ignored.
  EXPECT_TRUE(compiled(R"({"contentSchema": {"type": "object"}})").root().entries().empty());
  Validator with_schema = compiled(R"({"contentMediaType": 5, "contentSchema": {"type": "object"}})");
  // The number 5 gives "contentMediaType" no entry of its own, yet its presence is enough for
  // "contentSchema" to annotate.
  EXPECT_EQ(trace_events(with_schema, R"("x")"), Events{" /contentSchema P"});
  // Under Draft 7 the same schema does not compile.
  EXPECT_TRUE(compiled(R"({"contentEncoding": 5})", Draft::Draft201909).root().entries().empty());
}

}  // namespace
}  // namespace varnitel
