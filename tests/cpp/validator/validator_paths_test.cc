// Locations, instance paths and evaluation paths through references.

#include <gtest/gtest.h>

#include "validator/paths.h"

namespace varnitel {
namespace {

// Checks the path types on their own, without compiling a schema. Location holds a JSON Pointer
// and grows by join, join_index or concat. LazyLocation gathers steps through push and gives its
// text when to_location is called. LazyEvaluationPath pairs a reference with its target and an
// outer frame, and from_lazy followed by resolve yields the route taken through the references.
TEST(ValidatorLocation, JoinEscapesAndConcatShares) {
  EXPECT_EQ(Location("/a").join("b/c~d").text(), "/a/b~1c~0d");
  EXPECT_EQ(Location().join("a").text(), "/a");
  EXPECT_EQ(Location("/a").join("").text(), "/a/");
  EXPECT_EQ(Location("/items").join_index(0).text(), "/items/0");
  EXPECT_EQ(Location("/items").join_index(10).text(), "/items/10");

  Location ref("/x/$ref");
  EXPECT_TRUE(Location::concat(ref, Location()).same_text(ref));
  EXPECT_EQ(Location::concat(Location(), Location("/type")).text(), "/type");
  EXPECT_EQ(Location::concat(ref, Location("/type")).text(), "/x/$ref/type");
}

TEST(ValidatorLocation, InstancePaths) {
  LazyLocation root;
  EXPECT_EQ(root.to_location().text(), "");
  // The explicit std::uint64_t selects the index form of push; a string selects the name form,
  // which escapes.
  LazyLocation three = root.push(std::uint64_t{3});
  EXPECT_EQ(three.to_location().text(), "/3");
  EXPECT_TRUE(three.to_location().same_text(three.to_location()));  // cached, no allocation
  EXPECT_EQ(root.push(std::uint64_t{16}).to_location().text(), "/16");

  LazyLocation a = root.push("a");
  LazyLocation zero = a.push(std::uint64_t{0});
  LazyLocation bc = zero.push("b/c");
  EXPECT_EQ(bc.to_location().text(), "/a/0/b~1c");

  // Deeper than the sixteen frames collected without allocating.
  std::vector<LazyLocation> frames;
  // parent points into this vector, so it must not reallocate: without room for all 20 frames,
  // growth would leave parent dangling.
  frames.reserve(20);
  std::string expected;
  const LazyLocation* parent = &root;
  for (int i = 0; i < 20; ++i) {
    // Even steps push their index and odd ones a name, giving /0/x/2/x and so on up to /18/x.
    frames.push_back(i % 2 ? parent->push("x") : parent->push(std::uint64_t(i)));
    expected += i % 2 ? "/x" : "/" + std::to_string(i);
    parent = &frames.back();
  }
  EXPECT_EQ(parent->to_location().text(), expected);
}

TEST(ValidatorLocation, EvaluationPathsThroughReferences) {
  Location a_ref("/properties/a/$ref"), x("/definitions/x");
  LazyEvaluationPath outer(a_ref, x, nullptr);
  // The target /definitions/x is cut from the front and the remaining /type goes behind the
  // reference. The empty argument to resolve shows that the text comes from the frame.
  EXPECT_EQ(EvaluationPath::from_lazy(&outer, Location("/definitions/x/type")).resolve(Location()).text(),
            "/properties/a/$ref/type");
  // A keyword outside the target is appended whole.
  EXPECT_EQ(EvaluationPath::from_lazy(&outer, Location("/other/type")).resolve(Location()).text(),
            "/properties/a/$ref/other/type");

  Location b_ref("/properties/b/$ref"), y("/definitions/y");
  // The reference to y lies outside x, so it follows the outer reference whole; only then is
  // /definitions/y cut from the keyword's path, leaving /minimum.
  LazyEvaluationPath inner(b_ref, y, &outer);
  EXPECT_EQ(EvaluationPath::from_lazy(&inner, Location("/definitions/y/minimum")).resolve(Location()).text(),
            "/properties/a/$ref/properties/b/$ref/minimum");

  // Without a frame there is none: the schema path stands in.
  EvaluationPath none = EvaluationPath::from_lazy(nullptr, Location("/type"));
  EXPECT_EQ(none.form(), EvaluationPath::Form::None);
  EXPECT_EQ(none.resolve(Location("/type")).text(), "/type");
}

}  // namespace
}  // namespace varnitel
