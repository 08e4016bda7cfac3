// Builds that share a compile memo give what builds of their own give: the
// same events for every instance and the same size, or the same compile
// error.

#include <gtest/gtest.h>

#include "validator/compile_memo.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::parse;
using testing::trace_events;

// One root over shared components (its "$defs"): `changed` sets or, with
// an empty text, erases members at pointers into them; everything else
// keeps its value, and so its identity.
struct Root {
  std::string_view schema;
  Draft draft = Draft::Draft202012;
  std::vector<std::pair<std::string_view, std::string_view>> changed = {};
};

struct MemoRow {
  std::string_view name;
  std::string_view components;
  std::vector<Root> roots;  // built in this order
  std::vector<std::string_view> instances;
  std::size_t taken;  // targets the memo builds take instead of compiling them
};

Json root_value(const Root& root, const Json& components) {
  Json shared = components;
  for (auto [pointer, text] : root.changed) {
    std::size_t last = pointer.rfind('/');
    Json* parent = &shared;
    for (std::size_t at = 1; at < last;) {
      std::size_t next = pointer.find('/', at);
      parent = parent->find_mut(pointer.substr(at, next - at));
      at = next + 1;
    }
    std::string_view name = pointer.substr(last + 1);
    if (text.empty())
      parent->erase(name);
    else
      parent->set(name, parse(text));
  }
  Json value = parse(root.schema);
  value.set("$defs", shared);
  return value;
}

// What a run shows of the validator: the trace events, and where the
// first error points (its absolute location included).
std::vector<std::string> observed(const Validator& validator, std::string_view instance) {
  std::vector<std::string> seen = trace_events(validator, instance);
  if (ErrorPtr error = validator.validate(parse(instance))) {
    seen.push_back(std::string(error->schema_path.text()));
    if (error->absolute_keyword_location) seen.push_back(std::string((*error->absolute_keyword_location)->text()));
  }
  return seen;
}

// The options are the same for every build; a root's draft is that of its
// resource.
std::expected<Validator, ErrorPtr> build(const Json& root, Draft draft, CompileMemo* memo) {
  ValidatorOptions options;
  options.draft = Draft::Draft202012;
  RegistryInput input;
  input.draft = draft;
  input.add(*parse_uri(kDefaultBaseUri), ResourceInput::resource(root, draft));
  auto registry = build_registry(std::move(input));
  if (!registry) return std::unexpected(error_from_reference_error(std::move(registry.error())));
  return build_validator(options, root, draft, root, draft, *registry, memo);
}

std::string outcome_of_build(const std::expected<Validator, ErrorPtr>& built) {
  if (built) return "built";
  return describe_error(*built.error()).message + " at " + std::string(built.error()->schema_path.text());
}

TEST(CompileMemo, SharedBuildsGiveWhatOwnBuildsGive) {
  const std::vector<MemoRow> rows = {
      {"components reached again are taken",
       R"({"A": {"type": "object", "properties": {"b": {"$ref": "#/$defs/B"}}, "required": ["b"]},
           "B": {"type": "array", "items": {"$ref": "#/$defs/C"}},
           "C": {"type": "string", "maxLength": 3}})",
       {{R"({"$ref": "#/$defs/A"})"},
        {R"({"properties": {"x": {"$ref": "#/$defs/A"}, "y": {"$ref": "#/$defs/C"}}})"},
        {R"({"items": {"$ref": "#/$defs/B"}})"}},
       {R"({})", R"({"b": ["ab", "abcd"]})", R"({"x": {"b": []}, "y": "toolong"})", R"([["a"], [1]])"},
       3},
      // Each build compiles the cycle from where it enters it: which
      // reference goes through a pending cell decides how often a keyword is
      // traced before the cycle stops.
      {"a cycle is compiled by every build",
       R"({"X": {"allOf": [{"$ref": "#/$defs/Y"}], "minProperties": 1},
           "Y": {"allOf": [{"$ref": "#/$defs/X"}], "maxProperties": 2}})",
       {{R"({"$ref": "#/$defs/X"})"}, {R"({"$ref": "#/$defs/Y"})"}},
       {R"({})", R"({"a": 1, "b": 2, "c": 3})", R"([])"},
       0},
      {"a component that leads to a changed one is compiled again",
       R"({"X": {"properties": {"y": {"$ref": "#/$defs/Y"}}}, "Y": {"type": "string"}})",
       {{R"({"$ref": "#/$defs/X"})"},
        {R"({"$ref": "#/$defs/X"})", Draft::Draft202012, {{"/Y", R"({"type": "integer"})"}}}},
       {R"({"y": 1})", R"({"y": "a"})"},
       0},
      // Draft 6 knows no "if"; both drafts have no vocabularies.
      {"a component under another draft is compiled again",
       R"({"D": {"if": {"required": ["a"]}, "then": {"required": ["b"]}, "properties": {"n": {"type": "integer"}}}})",
       {{R"({"$ref": "#/$defs/D"})", Draft::Draft6}, {R"({"$ref": "#/$defs/D"})", Draft::Draft7}},
       {R"({"a": 1})", R"({"a": 1, "b": 2, "n": 1.5})"},
       0},
      {"a component with its own identifier is compiled again",
       R"({"I": {"$id": "http://example.com/i", "properties": {"a": {"$ref": "#/$defs/s"}},
                 "$defs": {"s": {"type": "string"}}}})",
       {{R"({"$ref": "#/$defs/I"})"}, {R"({"properties": {"i": {"$ref": "#/$defs/I"}}})"}},
       {R"({"a": 1})", R"({"i": {"a": "x"}})", R"({"i": {"a": 1}})"},
       0},
      // The same value of "a", once inside the resource "i", once inside
      // the root's: its absolute locations differ.
      {"a target inside another resource is compiled again",
       R"({"I": {"$id": "http://example.com/i", "properties": {"a": {"type": "string"}}}})",
       {{R"({"$ref": "#/$defs/I/properties/a"})"},
        {R"({"$ref": "#/$defs/I/properties/a"})", Draft::Draft202012, {{"/I/$id", ""}}}},
       {R"(1)", R"("x")"},
       0},
  };
  for (const MemoRow& row : rows) {
    SCOPED_TRACE(row.name);
    Json components = parse(row.components);
    auto memo = new_compile_memo();
    for (const Root& root : row.roots) {
      Json value = root_value(root, components);
      auto own = build(value, root.draft, nullptr);
      auto shared = build(value, root.draft, memo.get());
      ASSERT_EQ(outcome_of_build(shared), outcome_of_build(own)) << root.schema;
      if (!own) continue;
      // The size a run's work budget grows with counts the targets taken.
      EXPECT_EQ(shared->size(), own->size()) << root.schema;
      for (std::string_view instance : row.instances)
        EXPECT_EQ(observed(*shared, instance), observed(*own, instance)) << root.schema << " " << instance;
    }
    EXPECT_EQ(memo_targets_taken(*memo), row.taken);
  }
}

std::string nested(std::string inner, int levels) {
  for (int i = 0; i < levels; ++i) inner = R"({"items": )" + inner + "}";
  return inner;
}

// Components "<prefix>0" ... "<prefix>99", each a step deeper to the next
// (two schemas), the last being `last`.
void add_chain(std::vector<JsonMember>& members, std::string_view prefix, const std::string& last) {
  constexpr int kLength = 100;
  for (int i = 0; i < kLength; ++i) {
    std::string next = "#/$defs/" + std::string(prefix) + std::to_string(i + 1);
    std::string text = i + 1 < kLength ? R"({"properties": {"n": {"$ref": ")" + next + R"("}}})" : last;
    members.push_back({Json::string(std::string(prefix) + std::to_string(i)), parse(text)});
  }
}

// Components that fit under the depth bound from the first root, reached
// again from deep inside the second: compiled there, they are nested too
// deep, so the second build fails as a build of its own does. The second
// case links a node of a target still being compiled ("X" while "T" is):
// "T" cannot know yet how deep that node reaches.
TEST(CompileMemo, DepthBoundHoldsForSharedTargets) {
  std::vector<JsonMember> chain;
  add_chain(chain, "C", R"({"type": "string"})");
  std::vector<JsonMember> open_target;
  add_chain(open_target, "P", R"({"$ref": "#/$defs/T"})");
  open_target.push_back({Json::string("X"), parse(R"({"allOf": [)" + nested("{}", 60) + R"(, {"$ref": "#/$defs/T"}]})")});
  open_target.push_back({Json::string("T"), parse(R"({"$ref": "#/$defs/X/allOf/0"})")});
  struct Case {
    Json components;
    std::string first;
    std::string deep;
  };
  const std::vector<Case> cases = {
      {Json::object(std::move(chain)), R"({"$ref": "#/$defs/C0"})", nested(R"({"$ref": "#/$defs/C0"})", 80)},
      {Json::object(std::move(open_target)), R"({"$ref": "#/$defs/X"})", R"({"$ref": "#/$defs/P0"})"},
  };
  for (const Case& c : cases) {
    auto memo = new_compile_memo();
    for (const std::string& text : {c.first, c.deep}) {
      Json value = root_value({text}, c.components);
      auto own = build(value, Draft::Draft202012, nullptr);
      auto shared = build(value, Draft::Draft202012, memo.get());
      EXPECT_EQ(outcome_of_build(shared), outcome_of_build(own));
    }
    EXPECT_FALSE(build(root_value({c.deep}, c.components), Draft::Draft202012, nullptr));
    EXPECT_EQ(memo_targets_taken(*memo), 0u);
  }
}

}  // namespace
}  // namespace varnitel
