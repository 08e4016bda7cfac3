// "multipleOf" through the compiled keyword: the divisor forms, number
// texts at the edges of every reading, divisors that build no validator,
// and the keyword's error and events.

#include <gtest/gtest.h>

#include <string>

#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compile;
using testing::compiled;
using testing::parse;
using testing::trace_events;
using Events = std::vector<std::string>;

TEST(ValidatorMultipleOf, NumberEdges) {
  struct Row {
    std::string_view divisor;
    std::string_view instance;
    bool multiple;
  };
  const Row rows[] = {
      // Big fraction: exact, no rounding error.
      {"0.1", "0.3", true},
      {"0.1", "0.35", false},
      {"0.01", "19.99", true},
      {"0.5", "4.0000000000000000001", false},
      {"0.5", "1e400", true},
      {"1.5e-3", "0.0045", true},
      // Integer divisor: 64-bit readings, then the double.
      {"2", "4.0", true},
      {"2", "4.5", false},
      {"2", "-4", true},
      {"2", "18446744073709551614", true},
      {"7", "1e400", false},  // beyond the doubles: the big-integer remainder
      {"7", "7e400", true},
      // An integral double is no proof: the digits confirm it.
      {"2", "4.0000000000000000001", false},
      {"2", "4e-30", false},
      {"2", "5e-1000001", false},
      {"2", "0e-1000001", true},
      // From 2^53 on the double is a neighbour: the exact remainder decides.
      {"3", "9007199254740993.0", true},
      {"3", "18446744073709551618", true},
      {"3", "18446744073709551617", false},
      // Big integer: integral texts with a point or an exponent, and values
      // beyond 2^53.
      {"2.0", "4", true},
      {"2.0", "5", false},
      {"2.0", "4.0000000000000000001", false},
      {"1e2", "3e2", true},
      {"18446744073709551616", "36893488147419103232", true},
      {"9007199254740993", "9007199254740993", true},
      {"9007199254740993", "9007199254740992", false},
      // Zero is a multiple in every form.
      {"0.5", "0", true},
      {"2", "0", true},
      {"2.0", "-0.0", true},
  };
  for (const Row& row : rows) {
    Validator validator = compiled(R"({"multipleOf": )" + std::string(row.divisor) + "}");
    Events events = trace_events(validator, row.instance);
    EXPECT_EQ(events, (Events{row.multiple ? " /multipleOf P" : " /multipleOf F"}))
        << row.instance << " / " << row.divisor;
  }
}

TEST(ValidatorMultipleOf, DivisorsBeyondTheDoubles) {
  // Too large or too small for a double, yet exact divisors all the same;
  // a divisor that is zero itself admits nothing.
  struct Row {
    std::string_view divisor;
    std::string_view multiple;
    std::string_view other;
  };
  for (const Row& row : {Row{"1e1000001", "3e1000001", "1e400"}, Row{"1e-1000001", "0.5", "1e-1000002"},
                         Row{"-25e-1000003", "5e-1000001", "1e-1000003"}}) {
    Validator validator = compiled(R"({"multipleOf": )" + std::string(row.divisor) + "}");
    EXPECT_EQ(trace_events(validator, row.multiple), Events{" /multipleOf P"}) << row.divisor;
    EXPECT_EQ(trace_events(validator, row.other), Events{" /multipleOf F"}) << row.divisor;
  }
  Validator zero = compiled(R"({"multipleOf": 0})");
  EXPECT_EQ(trace_events(zero, "3"), (Events{" /multipleOf F"}));
}

TEST(ValidatorMultipleOf, ErrorAndEvents) {
  Validator validator = compiled(R"({"multipleOf": 2.0})");
  ErrorPtr error = validator.validate(parse("5"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, ValidationErrorKind::MultipleOf);
  EXPECT_EQ(describe_error(*error).message, "5 is not a multiple of 2.0");  // the divisor as written
  EXPECT_EQ(error->schema_path.text(), "/multipleOf");
  for (std::string_view instance : {R"("4")", "true", "null", "[4]", "{}"})
    EXPECT_EQ(trace_events(validator, instance), (Events{" /multipleOf N"})) << instance;

  auto failed = compile(R"({"multipleOf": "2"})");
  ASSERT_FALSE(failed);
  EXPECT_EQ(describe_error(*failed.error()).message, R"("2" is not of type "number")");
  EXPECT_EQ(failed.error()->schema_path.text(), "/multipleOf");
}

}  // namespace
}  // namespace varnitel
