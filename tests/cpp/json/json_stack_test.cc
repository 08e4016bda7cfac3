// The reader and the writers on threads with small stacks: a value within
// the nesting bound reads and writes alike on any thread.

#include <gtest/gtest.h>

#include <string>

#include "../support/small_stack.h"
#include "json/reader.h"
#include "json/writer.h"
#include "json/yaml.h"

namespace varnitel {
namespace {

TEST(JsonSmallStacks, ValuesAtTheNestingBoundReadAndWriteAlike) {
  std::string text = "1";
  for (std::size_t i = 0; i < kMaxJsonDepth; ++i) text = (i % 2 ? "[" : "{\"a\":") + text + (i % 2 ? "]" : "}");
  Json deepest = *parse_json(text);
  // Deeper than the readers take, as the binding's conversion builds them.
  Json deeper = Json::number(1);
  for (int i = 0; i < 512; ++i) deeper = Json::array({deeper});
  std::string pretty = to_json_pretty(deeper);
  testing::run_on_stack(48, [&] {
    auto read = parse_json(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, deepest);
    EXPECT_EQ(to_json(*read), text);
    EXPECT_EQ(to_json_pretty(deeper), pretty);
    auto past = parse_json("[" + text + "]");
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().message, "recursion limit exceeded");
    auto yaml = parse_yaml(text);
    ASSERT_TRUE(yaml);
    EXPECT_EQ(to_json(*yaml), text);
  });
}

}  // namespace
}  // namespace varnitel
