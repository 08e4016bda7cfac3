// The numeric limits: number texts against limits of every form (unsigned,
// signed, decimal, and Draft 4's exclusive flags), messages that print the
// limit as written, schema errors, and trace.

#include <gtest/gtest.h>

#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compiled;
using testing::expect_schema_errors;
using testing::expect_verdicts;
using testing::parse;
using testing::trace_events;
using Events = std::vector<std::string>;

// Each row gives a schema, the instances it accepts and those it rejects. A string such as "x" is
// accepted because a numeric limit does not apply to it.
TEST(ValidatorLimits, SixtyFourBitAndInfiniteLimits) {
  // Many texts sit so close to the limit that a double cannot part them. 4.99999999999999999999
  // rounds to the double 5 but must fail a minimum of 5, and -1e-400 underflows to zero but must
  // fail a minimum of 0. 18446744073709551615 is the largest unsigned 64-bit value and
  // -9223372036854775808 the smallest signed one, so the neighbours just outside them test the
  // ends of both integer forms.
  expect_verdicts({
      {R"({"minimum": 5})", {"5", "5.0", "1e400", R"("x")"}, {"4.5", "4.99999999999999999999", "-1e400", "-5"}},
      {R"({"exclusiveMaximum": 1})", {"0.9999", "-18446744073709551616"}, {"1", "1.0", "1e0", "1e400"}},
      {R"({"maximum": 18446744073709551615})", {"18446744073709551615", "1.8446744073709551615e19"},
       {"18446744073709551616", "1e2000000"}},
      {R"({"minimum": 0})", {"-0", "-0.0", "0e5", "1e-400"}, {"-0.5", "-1e-400"}},
      {R"({"minimum": -5})", {"-5", "-4.5"}, {"-1e400", "-5.00000001", "-5.000000000000000001"}},
      // A long fraction beside an integral limit has the same double as the
      // limit, never its value.
      {R"({"exclusiveMinimum": 1})", {"1.00000000000000001", "1.0000000000000002"}, {"1", "1.0", "0.99999999999999999"}},
      {R"({"maximum": 1})", {"1", "0.99999999999999999"}, {"1.0000000000000000000001", "1.0000000000000002"}},
      {R"({"minimum": 1})", {"1", "1.00000000000000001"}, {"0.99999999999999999", "0.9999999999999999"}},
      {R"({"minimum": -1})", {"-1", "-0.99999999999999999"}, {"-1.00000000000000001", "-1.0000000000000002"}},
      {R"({"exclusiveMaximum": -1})", {"-1.00000000000000001"}, {"-1", "-0.99999999999999999"}},
      {R"({"maximum": 18446744073709551615})", {"18446744073709551614.99999999999999999999"},
       {"18446744073709551615.00000000000000000001"}},
      {R"({"minimum": -9223372036854775808})", {"-9223372036854775807.99999999999999999999"},
       {"-9223372036854775808.00000000000000000001"}},
      {R"({"exclusiveMinimum": -9223372036854775808})", {"-9223372036854775807"}, {"-9223372036854775808"}},
      // 1e1000001 is beyond the exact readers: the limit keeps its decimal
      // form, so no double decides.
      {R"({"minimum": 1e1000001})", {"1e1000001", "10e1000000"}, {"1e400", "1e300", "18446744073709551616"}},
      {R"({"maximum": -1e1000001})", {"-1e1000001"}, {"-1e400", "-1e300"}},
      {R"({"exclusiveMinimum": 1e-1000001})", {"1", "1e-300", "2e-1000001"}, {"0", "-0", "1e-1000001"}},
  });
}

// These limits are fractions, are written with a point or exponent, or lie just outside the 64-bit
// ranges. The spelling of a number must not matter: 1, 1.0 and 10e-1 all meet a minimum of 1.0,
// and 1e-1 fails an exclusive minimum of 0.1 because it is equal to it.
TEST(ValidatorLimits, BigIntegerAndFractionLimits) {
  // 0.50000000000000000001 has the same double as 0.5 but must fail a maximum of 0.5. In the same
  // way 18446744073709551616 is 2^64, one past the unsigned range; as a limit it must still accept
  // 18446744073709551615.5 and reject 18446744073709551617.
  expect_verdicts({
      {R"({"maximum": 0.5})", {"0.5", "5e-1", "-7", R"("0.5")"}, {"0.50000000000000000001", "1", "1e400"}},
      {R"({"maximum": 0.5})", {"-1e400"}, {}},
      {R"({"minimum": 0.5})", {"1e400"}, {"-1e400", "0.49999999999999999999"}},
      {R"({"exclusiveMinimum": 0.1})", {"0.10000000000000000001"}, {"0.1", "1e-1", "0"}},
      {R"({"minimum": 1.0})", {"1", "1.0", "10e-1"}, {"0.5", "0.99999999999999999999"}},
      {R"({"exclusiveMinimum": 0.0})", {"0.5", "1e-400"}, {"-0", "-0.0", "-1e-400"}},
      {R"({"exclusiveMaximum": 1e3})", {"999", "999.5"}, {"1000", "1e3", "1000.0"}},
      {R"({"maximum": 18446744073709551616})", {"18446744073709551616", "18446744073709551615.5"},
       {"18446744073709551617", "1.8446744073709551617e19", "18446744073709551616.5"}},
      {R"({"minimum": -9223372036854775809})", {"-9223372036854775808"}, {"-9223372036854775810"}},
      {R"({"maximum": 1e30})", {"-1e2000000", "1e30"}, {"1e2000000", "1000000000000000000000000000001"}},
  });
}

// In Draft 4 the exclusive keywords are flags beside "maximum" and "minimum", not limits. Only
// true makes the bound strict: with false or with 1 beside a maximum of 10, the value 10 still
// passes. A flag with no limit beside it restricts nothing.
TEST(ValidatorLimits, Draft4ExclusiveFlags) {
  // 9007199254740992 is 2^53, and the next integer, 9007199254740993, has no double of its own and
  // rounds back to it. A strict minimum of 2^53 must accept that integer, so comparing doubles
  // would give the wrong verdict here.
  expect_verdicts({
      {R"({"maximum": 10, "exclusiveMaximum": true})", {"9.5", R"("ten")", "9"}, {"10", "10.0", "11"},
       Draft::Draft4},
      {R"({"maximum": 10, "exclusiveMaximum": false})", {"10"}, {"10.5"}, Draft::Draft4},
      {R"({"maximum": 10, "exclusiveMaximum": 1})", {"10"}, {"11"}, Draft::Draft4},
      {R"({"exclusiveMaximum": true})", {"1e400", "10"}, {}, Draft::Draft4},
      {R"({"minimum": 5, "exclusiveMinimum": true})", {"5.000001", "6"}, {"5", "4"}, Draft::Draft4},
      {R"({"minimum": 2.5, "exclusiveMinimum": true})", {"3"}, {"2", "2.5"}, Draft::Draft4},
      {R"({"minimum": -2.5, "exclusiveMinimum": true})", {"-2"}, {"-3", "-2.5"}, Draft::Draft4},
      {R"({"minimum": -1, "exclusiveMinimum": true})", {"0", "-0.5"}, {"-1", "-2"}, Draft::Draft4},
      // Every text is compared exactly, whatever the doubles say.
      {R"({"minimum": 9007199254740992.0, "exclusiveMinimum": true})", {"9007199254740993", "9007199254740993.0"},
       {"9007199254740992", "9007199254740992.00000000000000000"}, Draft::Draft4},
      {R"({"minimum": 1, "exclusiveMinimum": true})", {"1.00000000000000001"}, {"1", "0.99999999999999999"},
       Draft::Draft4},
      {R"({"maximum": 1, "exclusiveMaximum": true})", {"0.99999999999999999"}, {"1", "1.00000000000000001"},
       Draft::Draft4},
      {R"({"minimum": -1, "exclusiveMinimum": true})", {"-0.99999999999999999"}, {"-1", "-1.00000000000000001"},
       Draft::Draft4},
      {R"({"maximum": 0.1, "exclusiveMaximum": true})", {"0.09999999999999999999"}, {"0.1", "0.10000000000000000001"},
       Draft::Draft4},
      {R"({"minimum": 2.5, "exclusiveMinimum": true})", {"2.50000000000000000001"}, {"2.49999999999999999999"},
       Draft::Draft4},
      {R"({"maximum": 18446744073709551615, "exclusiveMaximum": true})", {"18446744073709551614"},
       {"18446744073709551615"}, Draft::Draft4},
      // Without the flag Draft 4 keeps the exact big forms.
      {R"({"maximum": 0.1})", {"0.1"}, {"0.10000000000000000001"}, Draft::Draft4},
  });
}

// Both numbers in a message keep their own spelling, so 1.0 against a limit of 1 prints as "1.0"
// and "1", and limits such as 2.50, -0 and 1E+2 are not normalized.
TEST(ValidatorLimits, MessagesPrintTheLimitAsWritten) {
  struct Row {
    std::string_view schema;
    std::string_view instance;
    std::string_view keyword;
    std::string_view message;
    std::string_view schema_path;
    // Rows that leave out the draft run under 2020-12, where the exclusive keywords are limits
    // themselves; the two flag rows must name Draft 4.
    Draft draft = Draft::Draft202012;
  };
  // For a Draft 4 pair the error names the flag as its keyword and in its schema path, while the
  // number printed is the one from "maximum" or "minimum". The row with 1e1000001 shows that a
  // limit far beyond a double's range is still printed as its text.
  const Row rows[] = {
      {R"({"minimum": 5})", "3", "minimum", "3 is less than the minimum of 5", "/minimum"},
      {R"({"maximum": 2.50})", "3", "maximum", "3 is greater than the maximum of 2.50", "/maximum"},
      {R"({"exclusiveMaximum": 10})", "10", "exclusiveMaximum", "10 is greater than or equal to the maximum of 10",
       "/exclusiveMaximum"},
      {R"({"exclusiveMaximum": 1})", "1.0", "exclusiveMaximum", "1.0 is greater than or equal to the maximum of 1",
       "/exclusiveMaximum"},
      {R"({"minimum": -0})", "-1", "minimum", "-1 is less than the minimum of -0", "/minimum"},
      {R"({"exclusiveMinimum": 1E+2})", "1e2", "exclusiveMinimum", "1e2 is less than or equal to the minimum of 1E+2",
       "/exclusiveMinimum"},
      {R"({"properties": {"a": {"minimum": 1e1000001}}})", R"({"a": 5})", "minimum",
       "5 is less than the minimum of 1e1000001", "/properties/a/minimum"},
      {R"({"maximum": 10, "exclusiveMaximum": true})", "10", "exclusiveMaximum",
       "10 is greater than or equal to the maximum of 10", "/exclusiveMaximum", Draft::Draft4},
      {R"({"minimum": 5.0, "exclusiveMinimum": true})", "5", "exclusiveMinimum",
       "5 is less than or equal to the minimum of 5.0", "/exclusiveMinimum", Draft::Draft4},
  };
  for (const Row& row : rows) {
    Validator validator = compiled(row.schema, row.draft);
    // The parsed instance is a temporary that ends with this statement, so the message below can
    // be built only from what the error itself keeps.
    ErrorPtr error = validator.validate(parse(row.instance));
    // A null error means the instance was valid. The assertion stops the test there, since the
    // lines below dereference the pointer.
    ASSERT_TRUE(error) << row.schema;
    EXPECT_EQ(describe_error(*error), (ErrorDescription{std::string(row.keyword), std::string(row.message)}))
        << row.schema;
    EXPECT_EQ(error->schema_path.text(), row.schema_path) << row.schema;
  }
}

// A limit of the wrong type is an error when the schema is compiled, before there is an instance
// to check.
TEST(ValidatorLimits, SchemaErrors) {
  // A row holds the schema, the message and the schema path, then optionally the draft and the
  // expected instance path. In these errors the value quoted in the message is the bad limit from
  // the schema, as in "null is not of type".
  expect_schema_errors({
      {R"({"minimum": "5"})", R"("5" is not of type "number")", "/minimum"},
      {R"({"maximum": null})", R"(null is not of type "number")", "/maximum", Draft::Draft4},
      // Draft 4's form is a number keyword from Draft 6 on.
      {R"({"exclusiveMinimum": true})", R"(true is not of type "number")", "/exclusiveMinimum", Draft::Draft6},
      // Beside a true flag the error names the schema object as its
      // instance path and has an empty schema path.
      {R"({"properties": {"a": {"maximum": "10", "exclusiveMaximum": true}}})", R"("10" is not of type "number")", "",
       Draft::Draft4, "/properties/a"},
  });
}

// An event for the root starts with a space because its instance path is empty. F and P stand for
// a failed and a passed check, N for an instance that the keyword does not apply to, such as a
// string at "minimum".
TEST(ValidatorLimits, Trace) {
  Validator minimum = compiled(R"({"minimum": 5})");
  EXPECT_EQ(trace_events(minimum, "3"), Events{" /minimum F"});
  EXPECT_EQ(trace_events(minimum, R"("x")"), Events{" /minimum N"});
  // Draft 4's exclusive form reports at the flag, then at the limit.
  Validator exclusive = compiled(R"({"maximum": 10, "exclusiveMaximum": true})", Draft::Draft4);
  // The limit reports F as well, although 10 does not exceed 10: both events carry the one verdict
  // of the strict comparison.
  EXPECT_EQ(trace_events(exclusive, "10"), (Events{" /exclusiveMaximum F", " /maximum F"}));
  EXPECT_EQ(trace_events(exclusive, "9.5"), (Events{" /exclusiveMaximum P", " /maximum P"}));
  EXPECT_EQ(trace_events(exclusive, "[]"), (Events{" /exclusiveMaximum N", " /maximum N"}));
  // A false flag leaves no event of its own, and the limit is inclusive again, so 10 passes a
  // maximum of 10.
  EXPECT_EQ(trace_events(compiled(R"({"maximum": 10, "exclusiveMaximum": false})", Draft::Draft4), "10"),
            Events{" /maximum P"});
}

}  // namespace
}  // namespace varnitel
