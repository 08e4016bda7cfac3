// "enum" in each of its forms (one value, strings listed or hashed, a short
// general list, an indexed long one): the same verdicts by JSON equality,
// one trace event at the keyword, and the error naming the whole list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compiled;
using testing::parse;
using testing::trace_events;
using Events = std::vector<std::string>;

// The items every list holds; the long lists add fillers, so the same
// values meet the indexed form.
constexpr std::string_view kItems =
    R"(0, 2.5, 1e400, 1e-2000000, "a", null, true, [1, {"b": 2}], {"x": [1], "y": null}, 1e2000000)";

std::string list_of(std::size_t fillers) {
  std::string text = "[";
  for (std::size_t i = 0; i < fillers; ++i) text += "\"filler " + std::to_string(i) + "\", " + std::to_string(1000 + i) + ", ";
  return text + std::string(kItems) + "]";
}

TEST(ValidatorEnum, ListedAndIndexedFormsAgree) {
  const std::vector<std::string_view> listed = {"0", "-0.0", "0e7", "25e-1", "10e399", "0.1e-1999999", R"("a")", "null",
                                                "true", R"([1.0, {"b": 2e0}])", R"({"y": null, "x": [1]})",
                                                "10e1999999"};
  const std::vector<std::string_view> unlisted = {"1e-2000001", "2", "2.50001", "1e401", R"("A")", "false", "[1]",
                                                  R"([{"b": 2}, 1])", R"({"x": [1]})", R"({"x": [1], "y": 0})",
                                                  "1e2000001", "[]", "{}"};
  for (std::size_t fillers : {0, 1, 100}) {
    Validator validator = compiled(R"({"enum": )" + list_of(fillers) + "}");
    for (std::string_view instance : listed)
      EXPECT_EQ(trace_events(validator, instance), Events{" /enum P"}) << instance << " with " << fillers;
    for (std::string_view instance : unlisted)
      EXPECT_EQ(trace_events(validator, instance), Events{" /enum F"}) << instance << " with " << fillers;
  }
  // Strings only, listed and hashed.
  for (std::size_t count : {3, 50}) {
    std::string list = "[";
    for (std::size_t i = 0; i < count; ++i) list += (i ? ", \"s" : "\"s") + std::to_string(i) + "\"";
    Validator validator = compiled(R"({"enum": )" + list + "]}");
    EXPECT_TRUE(validator.is_valid(parse(R"("s2")")));
    EXPECT_FALSE(validator.is_valid(parse(R"("s)" + std::to_string(count) + "\"")));
    EXPECT_FALSE(validator.is_valid(parse("2")));
  }
}

TEST(ValidatorEnum, ErrorNamesTheList) {
  Validator validator = compiled(R"({"enum": )" + list_of(20) + "}");
  ErrorPtr error = validator.validate(parse("7"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, ValidationErrorKind::Enum);
  EXPECT_EQ(error->value().size(), 50u);
  EXPECT_EQ(error->schema_path.text(), "/enum");
}

}  // namespace
}  // namespace varnitel
