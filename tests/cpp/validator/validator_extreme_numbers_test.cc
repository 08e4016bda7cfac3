// The numeric keywords with numbers beyond the doubles and beyond the exact
// big-number readers (exponents past ±1,000,000 and past 64 bits): the
// schemas pass the meta-schema check, and every verdict is exact in every
// draft that has the keyword. A number whose double is 0 is not zero, and
// one whose double is infinite is not infinite.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compile;
using testing::parse;

struct Row {
  std::string_view schema;
  std::vector<std::string_view> valid;
  std::vector<std::string_view> invalid;
  Draft first = Draft::Draft4;  // the first draft with the keyword
  Draft last = Draft::Draft202012;
};

constexpr Draft kDrafts[] = {Draft::Draft4, Draft::Draft6, Draft::Draft7, Draft::Draft201909, Draft::Draft202012};

void expect_rows(const std::vector<Row>& rows) {
  ValidatorOptions options;
  options.meta_schema_check = true;
  for (const Row& row : rows)
    for (Draft draft : kDrafts) {
      if (draft < row.first || draft > row.last) continue;
      auto validator = compile(row.schema, draft, options);
      ASSERT_TRUE(validator) << row.schema << " in draft " << static_cast<int>(draft) << ": "
                             << describe_error(*validator.error()).message;
      for (std::string_view instance : row.valid)
        EXPECT_TRUE(validator->is_valid(parse(instance)))
            << row.schema << " should accept " << instance << " in draft " << static_cast<int>(draft);
      for (std::string_view instance : row.invalid)
        EXPECT_FALSE(validator->is_valid(parse(instance)))
            << row.schema << " should reject " << instance << " in draft " << static_cast<int>(draft);
    }
}

TEST(ValidatorExtremeNumbers, IntegerTest) {
  expect_rows({
      {R"({"type": "integer"})", {"1e2000000", "-1e2000000", "0e-2000000", "1e400", "1e99999999999999999999"},
       {"1e-2000000", "-1e-2000000", "15e-2000001", "1e-99999999999999999999"}},
      {R"({"type": ["integer", "string"]})", {"1e2000000"}, {"1e-2000000"}},
  });
}

TEST(ValidatorExtremeNumbers, Equality) {
  expect_rows({
      {R"({"enum": [0, "a"]})", {"0", "-0.0", "0e-2000000"}, {"1e-2000000", "-1e-2000000"}},
      {R"({"enum": [1e2000000, 1e-2000000]})", {"10e1999999", "0.1e-1999999"}, {"1e2000001", "0", "2e-2000000"}},
      {R"({"const": 0})", {"0.0", "0e-2000000"}, {"1e-2000000", "-1e-2000000"}, Draft::Draft6},
      {R"({"const": 1e-2000000})", {"10e-2000001"}, {"0", "1e-2000001"}, Draft::Draft6},
  });
}

TEST(ValidatorExtremeNumbers, Limits) {
  expect_rows({
      // Within the exact readers, though the doubles are 0 and infinite.
      {R"({"minimum": 1e-400})", {"1e-400", "1e-399", "1"}, {"0", "-0", "1e-401", "-1e-2000000", "1e-2000000"}},
      {R"({"maximum": 0})", {"-1e-2000000", "0", "-1e400"}, {"1e-2000000", "1e-400", "1e400"}},
      {R"({"maximum": 0.0})", {"-1e-2000000"}, {"1e-2000000"}},
      {R"({"maximum": 1e400})", {"1e399", "9.9e399", "-1e2000000"}, {"1.1e400", "1e2000000"}},
      // Beyond the exact readers.
      {R"({"minimum": 1e-1000001})", {"1e-1000001", "1e-1000000", "1"}, {"0", "1e-1000002", "-1"}},
      {R"({"minimum": 1e1000001})", {"1e1000001", "2e1000001"}, {"1e400", "1e1000000", "9.9e1000000"}},
      {R"({"maximum": -1e1000001})", {"-1e1000001", "-1e1000002"}, {"-1e400", "-1e1000000"}},
      // Texts far apart are told apart by magnitude, exactly.
      {R"({"minimum": 0.5})", {"1e999999", "0.5"}, {"1e-999999", "4.9999e-1"}},
      {R"({"maximum": 1e308})", {"1e308", "-1e999999"}, {"1e999999", "1.0000000000000000001e308"}},
  });
  expect_rows({
      {R"({"exclusiveMinimum": 0})", {"1e-2000000", "1e-400"}, {"0", "-1e-2000000", "-0.0"}, Draft::Draft6},
      {R"({"exclusiveMinimum": 1e308})", {"1e999999", "1e2000000"}, {"1e308", "-1e999999"}, Draft::Draft6},
      {R"({"exclusiveMaximum": -1e-1000001})", {"-1e-1000000"}, {"-1e-1000002", "0"}, Draft::Draft6},
      {R"({"minimum": 0, "exclusiveMinimum": true})", {"1e-2000000"}, {"0", "-1e-2000000"}, Draft::Draft4,
       Draft::Draft4},
      {R"({"minimum": 1e-400, "exclusiveMinimum": true})", {"2e-400"}, {"1e-400", "0", "1e-2000000"},
       Draft::Draft4, Draft::Draft4},
      {R"({"maximum": 1e400, "exclusiveMaximum": true})", {"9e399"}, {"1e400", "1e2000000"}, Draft::Draft4,
       Draft::Draft4},
  });
}

TEST(ValidatorExtremeNumbers, MultipleOf) {
  expect_rows({
      {R"({"multipleOf": 1e-999999})", {"3e-999999", "1", "0", "1e400"}, {"1e-1000000", "1.5e-999999"}},
      {R"({"multipleOf": 1E+400})", {"2e400", "0", "1e2000000"}, {"1e399", "1.5e400"}},
      {R"({"multipleOf": 1e-1000001})", {"1", "1e-1000001"}, {"1e-1000002"}},
      {R"({"multipleOf": 0.7})", {"7e999999", "0.7", "1.4e2000000"}, {"1e999999", "1e2000000", "0.07"}},
      {R"({"multipleOf": 2})", {"1e2000000", "4e-0"}, {"1e-2000000", "3e0"}},
  });
}

TEST(ValidatorExtremeNumbers, SchemaRefusals) {
  // Not positive, however tiny: the meta-schema check refuses these.
  ValidatorOptions options;
  options.meta_schema_check = true;
  for (std::string_view schema : {R"({"multipleOf": -1e-999999})", R"({"multipleOf": 0e-5})",
                                  R"({"multipleOf": -1E+400})"})
    for (Draft draft : kDrafts) EXPECT_FALSE(compile(schema, draft, options)) << schema;
}

}  // namespace
}  // namespace varnitel
