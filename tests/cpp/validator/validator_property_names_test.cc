// "propertyNames": names evaluated as strings at the object's location, the
// PropertyNames error wrapping the name's error, false, and trace.

#include <gtest/gtest.h>

#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compiled;
using testing::parse;
using testing::trace_events;
using Events = std::vector<std::string>;

// Runs propertyNames schemas through trace, validate, iter_errors and apply. A name is evaluated
// as a string value but located at its object, so the name itself appears only as the instance of
// the inner error. The outer error keeps the whole object as its instance and the schema path down
// to the keyword that refused the name. A subschema of false takes a shorter way and refuses the
// object without evaluating its names.
constexpr std::string_view kShortNames = R"({"propertyNames": {"maxLength": 3}})";

TEST(ValidatorPropertyNames, Trace) {
  // Names in byte order, all at the object's location, then the keyword.
  Validator names = compiled(R"({"propertyNames": {"const": "ab"}})");
  // The name ab is evaluated first although abcd is written first. One failing name fails the
  // keyword.
  EXPECT_EQ(trace_events(names, R"({"abcd": 1, "ab": 2})"),
            (Events{" /propertyNames/const P", " /propertyNames/const F", " /propertyNames F"}));
  EXPECT_EQ(trace_events(names, "{}"), Events{" /propertyNames N"});
  EXPECT_EQ(trace_events(names, "[]"), Events{" /propertyNames N"});
  // Keywords of other kinds pass the names by.
  EXPECT_EQ(trace_events(compiled(R"({"propertyNames": {"minimum": 1}})"), R"({"a": 1})"),
            (Events{" /propertyNames/minimum N", " /propertyNames P"}));

  Validator none = compiled(R"({"propertyNames": false})");
  // With false, an empty object passes instead of being not applicable, and the next check shows a
  // single event with none for the name.
  EXPECT_EQ(trace_events(none, "{}"), Events{" /propertyNames P"});
  EXPECT_EQ(trace_events(none, R"({"a": 1})"), Events{" /propertyNames F"});
  EXPECT_EQ(trace_events(none, "5"), Events{" /propertyNames N"});
  // These values compile without an error yet leave the root with no entries, so there is nothing
  // to evaluate.
  for (std::string_view inert : {R"({"propertyNames": true})", R"({"propertyNames": 3})", R"({"propertyNames": "x"})"})
    EXPECT_TRUE(compiled(inert).root().entries().empty()) << inert;
}

TEST(ValidatorPropertyNames, ErrorsWrapTheNamesError) {
  Validator names = compiled(R"({"properties": {"o": {"propertyNames": {"const": "ab"}}}})");
  ErrorPtr error = names.validate(parse(R"({"o": {"abcd": 1, "ab": 2, "wxyz": 3}})"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, ValidationErrorKind::PropertyNames);
  EXPECT_EQ(error->instance_path.text(), "/o");
  EXPECT_EQ(error->schema_path.text(), "/properties/o/propertyNames/const");
  EXPECT_EQ(error->instance, parse(R"({"abcd": 1, "ab": 2, "wxyz": 3})"));
  // Both abcd and wxyz break the const; validate stops at the first of them in byte order.
  EXPECT_EQ(error->inner().instance, parse(R"("abcd")"));
  EXPECT_EQ(error->inner().instance_path.text(), "/o");
  // The description takes the outer keyword's name and the inner error's message.
  EXPECT_EQ(describe_error(*error), (ErrorDescription{"propertyNames", R"("ab" was expected)"}));

  ErrorList errors = names.iter_errors(parse(R"({"o": {"abcd": 1, "wxyz": 2}})"));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0]->inner().instance, parse(R"("abcd")"));
  EXPECT_EQ(errors[1]->inner().instance, parse(R"("wxyz")"));

  ErrorPtr refused = compiled(R"({"propertyNames": false})").validate(parse(R"({"a": 1})"));
  ASSERT_TRUE(refused);
  // No inner error here: the message shows the object, not the name a, and the path ends at
  // propertyNames.
  EXPECT_EQ(describe_error(*refused), (ErrorDescription{"falseSchema", R"(False schema does not allow {"a":1})"}));
  EXPECT_EQ(refused->schema_path.text(), "/propertyNames");
}

TEST(ValidatorPropertyNames, ApplyHasAUnitPerName) {
  ApplyResult applied = compiled(kShortNames).apply(parse(R"({"b": 1, "a": 2})"));
  ASSERT_EQ(applied.children.size(), 1u);
  const auto& units = applied.children[0].children;
  ASSERT_EQ(units.size(), 2u);
  // Both names lie at the object, which is the root, so neither unit points to /a or /b.
  EXPECT_EQ(units[0].instance_location.text(), "");
  EXPECT_EQ(units[1].instance_location.text(), "");
}

}  // namespace
}  // namespace varnitel
