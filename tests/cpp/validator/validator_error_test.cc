// Error messages: every template, with the keyword name of its kind.

#include <gtest/gtest.h>

#include "json/reader.h"
#include "support/panic.h"
#include "validator/error/error.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::parse;
using K = ValidationErrorKind;

// Builds validation errors by hand and checks the keyword and message that describing them yields,
// without running a validator. The first helper wraps a payload in an error of a given kind, with
// no reference frame and the schema location /k; the second goes on to its message. The table
// sends its rows through the first helper, and the later tests cover enum lists, nested errors and
// errors tied to references. Payloads are moved along, since those that hold other errors cannot
// be copied.
ErrorPtr error_of(K kind, ErrorPayload payload, std::string_view instance) {
  return keyword_error(kind, std::move(payload), parse(instance), LazyLocation(), nullptr, Location("/k"));
}

// Returns a string of its own, as the error lives just until the end of the return expression.
std::string message(K kind, ErrorPayload payload, std::string_view instance) {
  return describe_error(*error_of(kind, std::move(payload), instance)).message;
}

TEST(ValidatorErrors, MessagesOfEveryKind) {
  struct Row {
    K kind;
    // Its type has to suit the kind: a count for length and size limits, a JSON value for numeric
    // limits, a list of names for unexpected members.
    ErrorPayload payload;
    std::string_view instance;
    std::string_view keyword;
    std::string_view message;
  };
  // Counts pick the wording: a limit of 1 gives "1 item", a limit of 0 "0 properties", and one
  // leftover value "was" instead of "were". For additionalItems the payload is the number of
  // leading items to skip, so 1 with [1,"x",null] names "x" and null.
  const Row rows[] = {
      {K::AdditionalItems, std::uint64_t{1}, R"([1,"x",null])", "additionalItems",
       R"(Additional items are not allowed ("x", null were unexpected))"},
      {K::AdditionalItems, std::uint64_t{1}, "[1,2]", "additionalItems",
       "Additional items are not allowed (2 was unexpected)"},
      {K::AdditionalProperties, std::vector<std::string>{"b", "c"}, "{}", "additionalProperties",
       "Additional properties are not allowed ('b', 'c' were unexpected)"},
      {K::AnyOf, BranchErrors{}, "5", "anyOf", "5 is not valid under any of the schemas listed in the 'anyOf' keyword"},
      {K::RegexEngine, RegexEngineData{RegexEngineData::Stage::Parse, 3, "missing )"}, R"("a")", "pattern",
       "Parsing error at position 3: missing )"},
      {K::RegexEngine, RegexEngineData{RegexEngineData::Stage::Run, 0, "limit"}, R"("a")", "pattern",
       "Error executing regex: limit"},
      {K::PatternEvaluation, std::string("as given"), R"("a")", "pattern", "as given"},
      {K::Constant, parse("1.50"), "2", "const", "1.50 was expected"},
      {K::Contains, {}, "[1]", "contains", "None of [1] are valid under the given schema"},
      {K::ContentEncoding, std::string("base64"), R"("%")", "contentEncoding",
       R"("%" is not compliant with "base64" content encoding)"},
      {K::ContentMediaType, std::string("application/json"), R"("{")", "contentMediaType",
       R"("{" is not compliant with "application/json" media type)"},
      {K::Custom, CustomData{"x-kw", "as stored"}, "1", "x-kw", "as stored"},
      {K::ExclusiveMaximum, parse("3"), "3", "exclusiveMaximum", "3 is greater than or equal to the maximum of 3"},
      {K::ExclusiveMinimum, parse("3"), "3", "exclusiveMinimum", "3 is less than or equal to the minimum of 3"},
      {K::FalseSchema, {}, R"({"a":[1]})", "falseSchema", R"(False schema does not allow {"a":[1]})"},
      {K::Format, std::string("date"), R"("x")", "format", R"("x" is not a "date")"},
      {K::FromUtf8, FromUtf8Data{"\xff", 0, 1}, "null", "contentEncoding",
       "invalid utf-8 sequence of 1 bytes from index 0"},
      {K::FromUtf8, FromUtf8Data{"a\xc3", 1, std::nullopt}, "null", "contentEncoding",
       "incomplete utf-8 byte sequence from index 1"},
      {K::MaxItems, std::uint64_t{1}, "[1,2]", "maxItems", "[1,2] has more than 1 item"},
      {K::Maximum, parse("5"), "7", "maximum", "7 is greater than the maximum of 5"},
      {K::MaxLength, std::uint64_t{2}, R"("abc")", "maxLength", R"("abc" is longer than 2 characters)"},
      {K::MaxProperties, std::uint64_t{1}, R"({"a":1,"b":2})", "maxProperties",
       R"({"a":1,"b":2} has more than 1 property)"},
      {K::MaxProperties, std::uint64_t{0}, R"({"a":1})", "maxProperties", R"({"a":1} has more than 0 properties)"},
      {K::MinItems, std::uint64_t{2}, "[]", "minItems", "[] has less than 2 items"},
      {K::Minimum, parse("5"), "3", "minimum", "3 is less than the minimum of 5"},
      {K::MinLength, std::uint64_t{3}, R"("ab")", "minLength", R"("ab" is shorter than 3 characters)"},
      {K::MinLength, std::uint64_t{1}, R"("")", "minLength", R"("" is shorter than 1 character)"},
      {K::MinProperties, std::uint64_t{1}, "{}", "minProperties", "{} has less than 1 property"},
      {K::MultipleOf, parse("2"), "3", "multipleOf", "3 is not a multiple of 2"},
      {K::Not, parse(R"({"type":"string"})"), R"("a")", "not", R"({"type":"string"} is not allowed for "a")"},
      {K::OneOfMultipleValid, BranchErrors{}, "1", "oneOf",
       "1 is valid under more than one of the schemas listed in the 'oneOf' keyword"},
      {K::OneOfNotValid, BranchErrors{}, "1", "oneOf",
       "1 is not valid under any of the schemas listed in the 'oneOf' keyword"},
      {K::Pattern, std::string("^a"), R"("b")", "pattern", R"("b" does not match "^a")"},
      {K::Required, Json::string("id"), "{}", "required", R"("id" is a required property)"},
      {K::Type, TypeKind::one(JsonType::String), "1", "type", R"(1 is not of type "string")"},
      {K::Type, TypeKind::any_of(JsonTypeSet(4 | 16)), "null", "type", R"(null is not of types "integer", "string")"},
      {K::Type, TypeKind::any_of(JsonTypeSet()), "null", "type", "null is not of types "},
      {K::UnevaluatedItems, std::vector<std::string>{"1"}, "[1]", "unevaluatedItems",
       "Unevaluated items are not allowed ('1' was unexpected)"},
      {K::UnevaluatedProperties, std::vector<std::string>{"a", "b"}, "{}", "unevaluatedProperties",
       "Unevaluated properties are not allowed ('a', 'b' were unexpected)"},
      {K::UniqueItems, {}, "[1,1]", "uniqueItems", "[1,1] has non-unique elements"},
  };
  for (const Row& row : rows) {
    // Payloads holding errors cannot be copied out of the table; rebuild.
    ErrorPayload payload;
    // The rows with branch errors hold empty lists, so a fresh empty one replaces them without
    // loss.
    if (!std::holds_alternative<BranchErrors>(row.payload)) {
      std::visit(
          [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            // The visitor is instantiated for every alternative of the variant, so the assignment
            // must vanish at compile time where copying is impossible; a plain if would not
            // compile. An ErrorPtr would leave the payload at its default, and no row holds one.
            if constexpr (!std::is_same_v<T, BranchErrors> && !std::is_same_v<T, ErrorPtr>) payload = value;
          },
          row.payload);
    } else {
      payload = BranchErrors{};
    }
    ErrorDescription description = describe_error(*error_of(row.kind, std::move(payload), row.instance));
    // The keyword comes from the kind, or from the payload for a custom one (x-kw), and not from
    // the location, which is /k in each row.
    EXPECT_EQ(description.keyword, row.keyword) << row.message;
    EXPECT_EQ(description.message, row.message);
  }
}

TEST(ValidatorErrors, EnumOptions) {
  // Five options show the first two and count the rest, 5 - 2 = 3; three options are listed in
  // full.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"[1,2,3,4,5]", "0 is not one of 1, 2 or 3 other candidates"},
      {"[1,2,3]", "0 is not one of 1, 2 or 3"},
      {"[1,2]", "0 is not one of 1 or 2"},
      {"[1]", "0 is not one of 1"},
      {"[]", "0 is not one of "},
  };
  for (const auto& [options, expected] : rows) EXPECT_EQ(message(K::Enum, parse(options), "0"), expected);
  // The payload of an enum error must be an array: an object raises InternalError instead of
  // giving a message.
  EXPECT_THROW(message(K::Enum, parse("{}"), "0"), InternalError);
}

TEST(ValidatorErrors, PropertyNamesTakesTheInnerMessage) {
  ErrorPtr inner = error_of(K::MaxLength, std::uint64_t{2}, R"("abc")");
  // Each wrapper takes over the error it is given, so inner and middle are not to be used after
  // their moves.
  ErrorPtr middle = error_of(K::PropertyNames, std::move(inner), "{}");
  ErrorPtr outer = error_of(K::PropertyNames, std::move(middle), "{}");
  // The keyword comes from the outermost error and the text from the innermost, two levels down.
  EXPECT_EQ(describe_error(*outer), (ErrorDescription{"propertyNames", R"("abc" is longer than 2 characters)"}));
}

TEST(ValidatorErrors, ReferenceErrorsAndUnboxing) {
  ErrorPtr reference = error_from_reference_error(ReferenceError(ReferenceError::PointerToNowhere{"/x"}));
  ErrorDescription description = describe_error(*reference);
  EXPECT_EQ(description.keyword, "$ref");
  EXPECT_EQ(description.message, "Pointer '/x' does not exist");
  // A reference error has no instance to point at, so null fills the place.
  EXPECT_TRUE(reference->instance.is_null());
  // Unboxing consumes the error, so whatever is read through the pointer has to come before this
  // step.
  UnboxedError unboxed = unbox_error(std::move(reference));
  EXPECT_EQ(unboxed.instance_path.text(), "");
  EXPECT_EQ(unboxed.schema_path.text(), "");
  EXPECT_EQ(unboxed.evaluation_path.text(), "");

  // Outside references the evaluation path is the schema path; behind one,
  // prefix then suffix.
  EXPECT_EQ(unbox_error(error_of(K::FalseSchema, {}, "1")).evaluation_path.text(), "/k");
  Location ref("/properties/a/$ref"), target("/definitions/a");
  // The frame pairs the path of the $ref with the path it leads to. It is passed on by address, so
  // it stays in scope until the evaluation path is read.
  LazyEvaluationPath frame(ref, target, nullptr);
  ErrorPtr behind = keyword_error(K::FalseSchema, {}, parse("1"), LazyLocation(), &frame, Location("/definitions/a/not"));
  // The target /definitions/a is cut from /definitions/a/not, and the rest, /not, is added to
  // /properties/a/$ref.
  EXPECT_EQ(unbox_error(std::move(behind)).evaluation_path.text(), "/properties/a/$ref/not");
}

}  // namespace
}  // namespace varnitel
