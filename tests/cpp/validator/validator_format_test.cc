// "format": which validator a name gets (asserted or not, custom formats
// first, the draft's table, unknown names), the events per instance kind,
// apply's annotation, the e-mail settings and the run's "regex" answers.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "validator/keywords/format/format.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compile;
using testing::parse;
using testing::trace_events;
using Events = std::vector<std::string>;

// Compiles small schemas with "format" and checks which rule a name gets, what is traced and what
// apply reports. One helper writes the schema, another compiles it under a draft and options, and
// a third makes options with the assertion setting. A custom format that counts its calls shows
// when its check runs. The last test calls the regex check directly with a context that keeps
// answers by text, then looks at such a table after a full run. Names enter the schema text
// unescaped, so they must not contain quotes or backslashes.
std::string format_schema(std::string_view name) { return R"({"format": ")" + std::string(name) + R"("})"; }

// When compilation fails, it records a test failure and returns a validator for {}, so the caller
// goes on with a usable object. Options are taken by value: a caller may move its own in, or pass
// a copy and go on changing it.
Validator compiled_with(std::string_view schema, Draft draft, ValidatorOptions options = {}) {
  auto validator = compile(schema, draft, std::move(options));
  if (!validator) {
    ADD_FAILURE() << schema << ": " << describe_error(*validator.error()).message;
    return std::move(*compile("{}"));
  }
  return std::move(*validator);
}

ValidatorOptions with_formats(ValidateFormats setting) {
  ValidatorOptions options;
  options.validate_formats_ = setting;
  return options;
}

TEST(ValidatorFormat, AssertedByOptionsOrDraft) {
  struct Row {
    std::string_view name;
    Draft draft;
    ValidateFormats setting;
    std::string_view instance;
    Events events;
  };
  // A format that is not asserted still reports P for a string, even for a date with month 13, and
  // N for other kinds. The same "ab--cd" passes as a hostname in Draft 6 and fails in Draft 7, so
  // the draft decides the check as well as the set of names.
  const Row rows[] = {
      // Unset: Drafts 4, 6 and 7 assert, later drafts annotate.
      {"date", Draft::Draft7, ValidateFormats::Unset, R"("2024-13-01")", {" /format F"}},
      {"date", Draft::Draft4, ValidateFormats::Unset, R"("2024-02-29")", {" /format P"}},
      {"date", Draft::Draft202012, ValidateFormats::Unset, R"("2024-13-01")", {" /format P"}},
      {"date", Draft::Draft201909, ValidateFormats::On, R"("2024-13-01")", {" /format F"}},
      {"date", Draft::Draft7, ValidateFormats::Off, R"("2024-13-01")", {" /format P"}},
      // Not asserted, any name compiles; non-strings are not concerned.
      {"no-such-format", Draft::Draft7, ValidateFormats::Off, R"("x")", {" /format P"}},
      {"no-such-format", Draft::Draft202012, ValidateFormats::Unset, "5", {" /format N"}},
      // A non-string: not concerned, except for the e-mail formats and regex.
      {"date", Draft::Draft7, ValidateFormats::Unset, "5", {" /format N"}},
      {"email", Draft::Draft7, ValidateFormats::Unset, "5", {" /format P"}},
      {"idn-email", Draft::Draft7, ValidateFormats::Unset, "[]", {" /format P"}},
      {"regex", Draft::Draft7, ValidateFormats::Unset, "null", {" /format P"}},
      // Names by draft.
      {"hostname", Draft::Draft6, ValidateFormats::Unset, R"("ab--cd")", {" /format P"}},
      {"hostname", Draft::Draft7, ValidateFormats::Unset, R"("ab--cd")", {" /format F"}},
      {"idn-email", Draft::Draft4, ValidateFormats::Unset, R"("no at sign")", {" /format F"}},
      {"uuid", Draft::Draft202012, ValidateFormats::On, R"("2eb8aa08-aa98-11ea-b4aa-73b441d16380")", {" /format P"}},
      {"duration", Draft::Draft201909, ValidateFormats::On, R"("P1Y1D")", {" /format F"}},
      {"regex", Draft::Draft4, ValidateFormats::Unset, R"("a(")", {" /format F"}},
  };
  for (const Row& row : rows) {
    Validator validator = compiled_with(format_schema(row.name), row.draft, with_formats(row.setting));
    EXPECT_EQ(trace_events(validator, row.instance), row.events) << row.name << " with " << row.instance;
  }
}

TEST(ValidatorFormat, UnknownNamesAndWrongValues) {
  // A name the draft lacks is unknown: an error, or nothing when ignored.
  for (std::string_view name : {"uuid", "duration", "Date", "date "}) {
    // Draft 7 has neither uuid nor duration, and names must match exactly: "Date" differs in case
    // and "date " by a trailing space.
    auto result = compile(format_schema(name), Draft::Draft7);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error()->kind, ValidationErrorKind::Custom);
    EXPECT_EQ(describe_error(*result.error()).message,
              "Unknown format: '" + std::string(name) + "'. Adjust configuration to ignore unrecognized formats");
    EXPECT_EQ(result.error()->schema_path.text(), "/format");
    ValidatorOptions options;
    options.ignore_unknown_formats_ = true;
    // An ignored name leaves no event at all, unlike one that is not asserted, which reports P or
    // N.
    EXPECT_EQ(trace_events(compiled_with(format_schema(name), Draft::Draft7, std::move(options)), R"("x")"), Events{});
  }
  auto result = compile(R"({"format": 42})", Draft::Draft7);
  ASSERT_FALSE(result);
  EXPECT_EQ(describe_error(*result.error()).message, R"(42 is not of type "string")");
}

TEST(ValidatorFormat, ErrorsAndApply) {
  Validator validator = compiled_with(format_schema("date"), Draft::Draft7);
  ErrorPtr error = validator.validate(parse(R"({"a": "x"})"));
  EXPECT_FALSE(error);
  error = validator.validate(parse(R"("x")"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, ValidationErrorKind::Format);
  EXPECT_EQ(describe_error(*error).message, R"("x" is not a "date")");
  EXPECT_EQ(error->schema_path.text(), "/format");

  // A string gets the name as annotation, valid or not; other kinds none.
  ApplyResult result = validator.apply(parse(R"("x")"));
  EXPECT_FALSE(result.valid);
  // The name is kept when the string fails, but among the dropped annotations; the next check
  // reads the regular ones, for a string that passes.
  EXPECT_EQ(result.children[0].dropped_annotations, Json::string("date"));
  EXPECT_EQ(validator.apply(parse(R"("2024-01-01")")).children[0].annotations, Json::string("date"));
  EXPECT_FALSE(validator.apply(parse("5")).children[0].annotations);
  // For 5, "email" traces P where "date" traces N, yet neither leaves an annotation.
  EXPECT_FALSE(compiled_with(format_schema("email"), Draft::Draft7).apply(parse("5")).children[0].annotations);
  // Not asserted: the name as written, for strings only.
  Validator annotation = compiled_with(format_schema("whatever"), Draft::Draft202012);
  EXPECT_EQ(annotation.apply(parse(R"("x")")).children[0].annotations, Json::string("whatever"));
  EXPECT_FALSE(annotation.apply(parse("1")).children[0].annotations);
  EXPECT_TRUE(annotation.iter_errors(parse(R"("x")")).empty());
}

TEST(ValidatorFormat, EmailSettings) {
  const char* literal = R"("joe@[10.0.0.1]")";
  EXPECT_TRUE(compiled_with(format_schema("email"), Draft::Draft7).is_valid(parse(literal)));
  ValidatorOptions options;
  options.email = EmailOptions{0, false, true};
  Validator strict = compiled_with(format_schema("email"), Draft::Draft7, options);
  EXPECT_FALSE(strict.is_valid(parse(literal)));
  EXPECT_TRUE(strict.is_valid(parse(R"("joe@example.com")")));
  options.email = EmailOptions{3, true, true};
  EXPECT_FALSE(compiled_with(format_schema("idn-email"), Draft::Draft7, options).is_valid(parse(R"("joe@example.com")")));
}

// Accepts strings that start with "ok" and numbers; concerns strings only.
class OkFormat final : public CustomFormat {
 public:
  // Also answers for kinds that applies_to leaves out: numbers pass and null fails. The test below
  // relies on this to tell the effects of the two methods apart.
  bool check(const Json& instance) const override {
    ++checks;
    return instance.is_number() || (instance.is_string() && instance.str().starts_with("ok"));
  }
  bool applies_to(const Json& instance) const override { return instance.is_string(); }
  // Mutable because check is const and still has to count.
  mutable std::atomic<int> checks = 0;
};

TEST(ValidatorFormat, CustomFormatsComeFirst) {
  auto format = std::make_shared<OkFormat>();
  ValidatorOptions options;
  options.formats.emplace("date", format);
  Validator validator = compiled_with(format_schema("date"), Draft::Draft7, options);
  // "ok then" is no date and 2024-01-01 is one, so these verdicts show that the custom check
  // replaces the built-in one.
  EXPECT_EQ(trace_events(validator, R"("ok then")"), (Events{" /format P"}));
  EXPECT_EQ(trace_events(validator, R"("2024-01-01")"), (Events{" /format F"}));
  // Not concerned, yet the result is the check's answer.
  EXPECT_EQ(trace_events(validator, "5"), (Events{" /format N"}));
  EXPECT_EQ(trace_events(validator, "null"), (Events{" /format N"}));
  // The event says N, but check answers false for null, and that decides validity.
  EXPECT_FALSE(validator.is_valid(parse("null")));
  ErrorPtr error = validator.validate(parse("null"));
  ASSERT_TRUE(error);
  EXPECT_EQ(describe_error(*error).message, R"(null is not a "date")");
  // apply checks strings only.
  int before = format->checks;
  ApplyResult result = validator.apply(parse("null"));
  EXPECT_TRUE(result.valid);
  EXPECT_FALSE(result.children[0].annotations);
  // Null would have failed the check, so the valid result and the unchanged counter agree that it
  // was not run.
  EXPECT_EQ(format->checks, before);
  // Formats not asserted: the custom format is not consulted.
  options.validate_formats_ = ValidateFormats::Off;
  EXPECT_TRUE(compiled_with(format_schema("date"), Draft::Draft7, options).is_valid(parse("null")));
}

TEST(ValidatorFormat, RegexAnswersKeptPerRun) {
  ValidationContext context;
  EXPECT_TRUE(check_regex_format(parse(R"("^a+$")"), context));
  // The raw string needs its own delimiter, because the )" in the text would end a plain one
  // early.
  EXPECT_TRUE(check_regex_format(parse(R"x("a(?=b)")x"), context));
  EXPECT_FALSE(check_regex_format(parse(R"("a[")"), context));
  EXPECT_TRUE(check_regex_format(parse("12"), context));
  // The rejected pattern is kept too, while the number 12 passes without an entry: three strings,
  // three texts.
  EXPECT_EQ(context.texts().size(), 3u);
  // A text met again is answered from the table, not translated again.
  context.texts()["a["] = 1;
  // The stored 1 overrules the real answer, which was false above, so a true result can come from
  // the table alone.
  EXPECT_TRUE(check_regex_format(parse(R"("a[")"), context));

  Validator validator = compiled_with(R"({"items": {"format": "regex"}})", Draft::Draft7);
  ValidationContext run;
  EXPECT_FALSE(validator.root().is_valid(parse(R"(["a", "a", "("])"), run));
  // "a" occurs twice but takes one entry; with "(" that makes 2.
  EXPECT_EQ(run.texts().size(), 2u);
}

}  // namespace
}  // namespace varnitel
