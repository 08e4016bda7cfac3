/*
 * Checks how references resolve against a registry built from one JSON document: which value is
 * reached, under which base URI and draft, and with what error text when nothing is. Each test
 * builds a Fixture, whose root resolver starts at the document's URI. A successful lookup hands
 * back the contents together with a new resolver, and later lookups can continue from that one.
 * Chaining lookups this way grows the scope chain that the dynamic and recursive reference tests
 * depend on. The last tests question the registry directly, about anchors and about its cache of
 * resolved URIs.
 */
#include <gtest/gtest.h>

#include "json/writer.h"
#include "referencing/resolver.h"
#include "referencing_test_util.h"

namespace varnitel {
namespace {

using testing::build_with;
using testing::json;
using testing::MapRetriever;

// Builds a registry of one document and resolves from its root.
struct Fixture {
  // The schema has to build and the URI has to parse, because both results are dereferenced
  // without a check. The same URI names the document and becomes the base of the root resolver.
  Fixture(std::string_view schema, Draft draft, std::string_view uri = "json-schema:///root.json",
          std::map<std::string, std::string> remote = {})
      : registry(*build_with(json(schema), draft, std::make_shared<MapRetriever>(std::move(remote)), uri)),
        root(registry, std::make_shared<const ParsedUri>(*parse_uri(uri))) {}
  // Must stay declared before root: members are initialised in declaration order, and root is
  // constructed from this registry.
  Registry registry;
  Resolver root;
};

// "target-json @ base" or the error's message.
std::string outcome(const std::expected<Resolved, ReferenceError>& resolved) {
  if (!resolved) return resolved.error().message();
  // The base comes from the returned resolver, not the one the lookup started from, so an
  // identifier crossed on the way shows after the "@".
  return to_json(*resolved->contents) + " @ " + std::string(resolved->resolver.base()->text());
}

TEST(Resolver, PointersAndBases) {
  struct Case {
    Draft draft;
    const char* schema;
    const char* reference;
    // Compared as a whole string, so both the compact JSON and the full wording of an error count.
    const char* expected;
  };
  const Case cases[] = {
      {Draft::Draft7, R"({"type": "object"})", "#", R"({"type":"object"} @ json-schema:///root.json)"},
      {Draft::Draft7, R"({"type": "object"})", "", R"({"type":"object"} @ json-schema:///root.json)"},
      {Draft::Draft7, R"({"definitions": {"a": {"$id": "sub.json", "type": "string"}}})", "#/definitions/a",
       R"({"$id":"sub.json","type":"string"} @ json-schema:///sub.json)"},
      {Draft::Draft7, R"({"properties": {"x": {"definitions": {"a": {"$id": "sub.json"}}}}})",
       "#/properties/x/definitions/a", R"({"$id":"sub.json"} @ json-schema:///sub.json)"},
      {Draft::Draft7, R"({"x": {"a": {"$id": "sub.json"}}})", "#/x/a",
       R"({"$id":"sub.json"} @ json-schema:///root.json)"},
      {Draft::Draft4, R"({"items": [{"id": "item.json"}]})", "#/items/0",
       R"({"id":"item.json"} @ json-schema:///item.json)"},
      {Draft::Draft4, R"({"items": [{"id": "item.json"}]})", "#/items",
       R"([{"id":"item.json"}] @ json-schema:///root.json)"},
      {Draft::Draft202012, R"({"prefixItems": [{"$id": "p.json"}]})", "#/prefixItems",
       R"([{"$id":"p.json"}] @ json-schema:///root.json)"},
      {Draft::Draft202012, R"({"prefixItems": [{"$id": "p.json"}]})", "#/prefixItems/0",
       R"({"$id":"p.json"} @ json-schema:///p.json)"},
      {Draft::Draft202012, R"({"$defs": {"a": {"$id": "dir/a.json", "$defs": {"b": {"$id": "b.json"}}}}})",
       "#/$defs/a/$defs/b", R"({"$id":"b.json"} @ json-schema:///dir/b.json)"},
      {Draft::Draft202012, R"({"a/b": 1, "a": {"b": 2}})", "#/a~1b", "1 @ json-schema:///root.json"},
      {Draft::Draft202012, R"({"a/b": 1, "a": {"b": 2}})", "#/a%2Fb", "2 @ json-schema:///root.json"},
      {Draft::Draft202012, R"({"a b": 3})", "#/a%20b", "3 @ json-schema:///root.json"},
      {Draft::Draft202012, R"({"arr": [10, 11]})", "#/arr/01", "11 @ json-schema:///root.json"},
      {Draft::Draft202012, R"({"arr": [10, 11]})", "#/arr/+1", "11 @ json-schema:///root.json"},
      {Draft::Draft202012, R"({"": {"": 4}})", "#//", "4 @ json-schema:///root.json"},
      {Draft::Draft202012, R"({"$anchor": "top", "$defs": {"a": {"$anchor": "a"}}})", "#a",
       R"({"$anchor":"a"} @ json-schema:///root.json)"},
      {Draft::Draft7, R"({"definitions": {"a": {"$id": "#a"}}})", "#a", R"({"$id":"#a"} @ json-schema:///root.json)"},
      {Draft::Draft202012, R"({"$defs": {"a": {"$id": "http://x/a.json", "$anchor": "in"}}})", "http://x/a.json#in",
       R"({"$anchor":"in","$id":"http://x/a.json"} @ http://x/a.json)"},
      // Errors, with the fragment as written.
      {Draft::Draft202012, R"({"definitions": {}})", "#/definitions/missing",
       "Pointer '/definitions/missing' does not exist"},
      {Draft::Draft202012, R"({"items": [1]})", "#/items/x", "Failed to parse array index 'x' in pointer '/items/x'"},
      {Draft::Draft202012, R"({"arr": []})", "#/arr/-", "Failed to parse array index '-' in pointer '/arr/-'"},
      {Draft::Draft202012, R"({"arr": []})", "#/arr/", "Failed to parse array index '' in pointer '/arr/'"},
      {Draft::Draft202012, R"({"arr": [1]})", "#/arr/1", "Pointer '/arr/1' does not exist"},
      {Draft::Draft202012, R"({"arr": [1]})", "#/arr/18446744073709551616",
       "Failed to parse array index '18446744073709551616' in pointer '/arr/18446744073709551616'"},
      {Draft::Draft202012, R"({"a": "text"})", "#/a/b", "Pointer '/a/b' does not exist"},
      {Draft::Draft202012, "{}", "#/a%FF",
       "Invalid percent encoding in pointer '/a%FF': the decoded bytes do not represent valid UTF-8"},
      {Draft::Draft202012, "{}", "#foo", "Anchor 'foo' does not exist"},
      {Draft::Draft202012, "{}", "#a/b", "Anchor 'a/b' is invalid"},
      {Draft::Draft202012, "{}", "other.json",
       "Resource 'json-schema:///other.json' is not present in a registry and retrieving it failed: Retrieving "
       "external resources is not supported once the registry is populated"},
      {Draft::Draft202012, "{}", "http://x/a b", "Invalid URI reference 'http://x/a b': unexpected character at index 10"},
  };
  for (const auto& c : cases) {
    // A new registry for each row, so nothing resolved for one case can affect the next.
    Fixture fixture(c.schema, c.draft);
    // The rows have no names; the schema and reference are printed to identify the one that
    // failed.
    EXPECT_EQ(outcome(fixture.root.lookup(c.reference)), c.expected) << c.schema << " " << c.reference;
  }
}

// A pointer target is read in the draft of its place: a value on the way
// that names one in "$schema" sets it (and its identifier is read in it),
// and is the source the target's vocabularies come from.
TEST(Resolver, PointerTargetsTakeTheDraftOfTheirPlace) {
  // The outer document is in draft 2020-12, where the identifier is "$id". The plain "id" in "a"
  // counts only because the "$schema" beside it switches to draft 4 first.
  Fixture fixture(R"({"$defs": {"a": {"$schema": "http://json-schema.org/draft-04/schema#", "id": "a.json",
                                      "properties": {"b": {"type": "string"}}}}})",
                  Draft::Draft202012);
  // Only the pointer is kept from the temporary result. The rows compare draft_source with it by
  // address, so the source must be this very node and not an equal copy.
  const Json* a = fixture.root.lookup("#/$defs/a")->contents;
  struct Row {
    const char* reference;
    Draft draft;
    // The value whose "$schema" set the draft, or null if the path from the root passed none.
    const Json* source;
    const char* base;
  };
  // The last target has neither "$schema" nor "id" of its own, so its draft, source and base are
  // all those of "a", two steps up.
  const Row rows[] = {
      {"#/$defs", Draft::Draft202012, nullptr, "json-schema:///root.json"},
      {"#/$defs/a", Draft::Draft4, a, "json-schema:///a.json"},
      {"#/$defs/a/properties/b", Draft::Draft4, a, "json-schema:///a.json"},
  };
  for (const Row& row : rows) {
    auto resolved = fixture.root.lookup(row.reference);
    ASSERT_TRUE(resolved) << row.reference;
    EXPECT_EQ(resolved->draft, row.draft) << row.reference;
    EXPECT_EQ(resolved->draft_source, row.source) << row.reference;
    EXPECT_EQ(resolved->resolver.base()->text(), row.base) << row.reference;
  }
  // Inside a resource that names another draft, the vocabularies are the
  // target's draft's, not the resource's.
  Fixture old(R"({"$schema": "http://json-schema.org/draft-04/schema#",
                  "definitions": {"x": {"$schema": "https://json-schema.org/draft/2019-09/schema"}}})",
              Draft::Draft4);
  auto x = old.root.lookup("#/definitions/x");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->draft, Draft::Draft201909);
  EXPECT_EQ(vocabularies_of_target(old.registry, *x), VocabularySet::draft201909());
  // "definitions" names no draft itself and so stays in draft 4, for which the vocabulary set is
  // empty.
  EXPECT_EQ(vocabularies_of_target(old.registry, *old.root.lookup("#/definitions")), VocabularySet::empty());
}

// Scopes form a linked list of the resources left behind, newest first. Going from root.json to
// other.json gives [root.json]; going back to root.json gives [other.json, root.json].
TEST(Resolver, ScopeChain) {
  Fixture fixture(R"({"$defs": {"o": {"$id": "other.json", "type": "string"}}})", Draft::Draft202012);
  // Nothing has been left yet, so the chain starts as null.
  EXPECT_EQ(fixture.root.scopes(), nullptr);
  auto other = fixture.root.lookup("other.json");
  ASSERT_TRUE(other);
  ASSERT_NE(other->resolver.scopes(), nullptr);
  // The link names the resource that was left, not the one entered.
  EXPECT_EQ(other->resolver.scopes()->uri->text(), "json-schema:///root.json");
  EXPECT_EQ(other->resolver.scopes()->next, nullptr);
  auto again = other->resolver.lookup("#");  // the same resource: no new link
  ASSERT_TRUE(again);
  EXPECT_EQ(again->resolver.scopes(), other->resolver.scopes());
  auto back = other->resolver.lookup("root.json");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->resolver.scopes()->uri->text(), "json-schema:///other.json");
  // Compared by address: the longer chain points to the existing link as its tail and does not
  // copy it.
  EXPECT_EQ(back->resolver.scopes()->next, other->resolver.scopes());

  // A long chain is released without recursion.
  Resolver deep = fixture.root;
  // The two bases alternate, starting with other.json at i = 0, so that each step changes
  // resource; staying in the same one would add no link, as with "#" above. A release that
  // recursed once per link could exhaust the stack at this length.
  for (int i = 0; i < 200000; ++i) deep = deep.enter_resource(i % 2 ? fixture.root.base() : other->resolver.base());
}

// A "$dynamicAnchor" found in the target resource is only a candidate. The scope chain is then
// consulted, and the outermost resource declaring the same name dynamically takes its place.
TEST(Resolver, DynamicAnchors) {
  // The outer resource and the inner one both declare the dynamic anchor
  // "node"; entering the inner from the outer resolves to the outer's.
  const char* schema = R"({
    "$id": "http://x/outer.json", "$dynamicAnchor": "node",
    "$defs": {
      "inner": {"$id": "inner.json", "$dynamicAnchor": "node", "title": "inner"},
      "plain": {"$id": "plain.json", "$anchor": "node", "title": "plain"}
    }
  })";
  Fixture fixture(schema, Draft::Draft202012, "http://x/outer.json");
  auto inner = fixture.root.lookup("inner.json");
  ASSERT_TRUE(inner);
  // The lookup first finds inner's own "node", then gives way to the outer declaration. Both the
  // contents and the base switch to outer.json.
  auto dynamic = inner->resolver.lookup("#node");
  ASSERT_TRUE(dynamic);
  EXPECT_EQ(dynamic->contents->find("$id")->str(), "http://x/outer.json");
  EXPECT_EQ(dynamic->resolver.base()->text(), "http://x/outer.json");

  // Without an enclosing scope the resource's own anchor answers.
  Resolver alone(fixture.registry, std::make_shared<const ParsedUri>(*parse_uri("http://x/inner.json")));
  auto own = alone.lookup("#node");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->contents->find("title")->str(), "inner");

  // A scope whose anchor is plain does not replace the candidate; a scope
  // without the anchor at all is skipped.
  auto plain = fixture.root.lookup("plain.json");
  ASSERT_TRUE(plain);
  // The chain here is [plain.json, outer.json]. The plain "$anchor" in the nearer scope is passed
  // over without ending the walk, so outer.json still wins.
  auto from_plain = plain->resolver.lookup("inner.json#node");
  ASSERT_TRUE(from_plain);
  EXPECT_EQ(from_plain->contents->find("$id")->str(), "http://x/outer.json");
  // The root of this document is in the chain but has no "node", so the candidate from d.json
  // stands.
  Fixture unrelated(R"({"$defs": {"d": {"$id": "http://x/d.json", "$dynamicAnchor": "node"}}})", Draft::Draft202012);
  auto d = unrelated.root.lookup("http://x/d.json#node");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->contents->find("$id")->str(), "http://x/d.json");
}

// The recursive lookup starts at the current resource. If that has "$recursiveAnchor": true, it
// moves outwards for as long as the scopes have it too, and takes the last one reached.
TEST(Resolver, RecursiveRef) {
  const char* schema = R"({
    "$id": "http://x/a.json", "$recursiveAnchor": true,
    "$defs": {
      "b": {"$id": "b.json", "$recursiveAnchor": true},
      "c": {"$id": "c.json", "$recursiveAnchor": true},
      "d": {"$id": "d.json"},
      "e": {"$id": "e.json", "$recursiveAnchor": true}
    }
  })";
  Fixture fixture(schema, Draft::Draft201909, "http://x/a.json");
  // Returns "$id" as written in the schema, hence the relative "d.json" but the absolute address
  // for the outermost resource.
  auto id_of_target = [](const std::expected<Resolved, ReferenceError>& r) {
    return r ? std::string(r->contents->find("$id")->str()) : r.error().message();
  };
  // d (no anchor) -> its own resource, even inside anchored scopes.
  auto b = fixture.root.lookup("b.json");
  // Each hop must start from the previous result. Looking up every resource from the root would
  // leave a chain holding only a.json.
  auto c = b->resolver.lookup("c.json");
  auto d = c->resolver.lookup("d.json");
  EXPECT_EQ(id_of_target(d->resolver.lookup_recursive_ref()), "d.json");
  // e <- d <- c <- b <- a: the run of anchored scopes stops at d.
  auto e = d->resolver.lookup("e.json");
  // d ends the run straight away, so e is its own outermost anchored scope, although c, b and a
  // further out are anchored.
  EXPECT_EQ(id_of_target(e->resolver.lookup_recursive_ref()), "e.json");
  // c <- b <- a: all anchored, the outermost wins.
  EXPECT_EQ(id_of_target(c->resolver.lookup_recursive_ref()), "http://x/a.json");
}

TEST(Resolver, Anchors) {
  Fixture fixture(R"({"$defs": {"i": {"$id": "item.json#", "$anchor": "a"}}})", Draft::Draft202012);
  const Registry& registry = fixture.registry;
  // A name with a slash is rejected as malformed, a different error kind from a well-formed name
  // that is absent.
  auto slash = registry.anchor("json-schema:///root.json", "a/b");
  ASSERT_FALSE(slash);
  EXPECT_EQ(slash.error().kind(), ReferenceError::Kind::InvalidAnchor);
  auto plain = registry.anchor("json-schema:///root.json", "ab");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().kind(), ReferenceError::Kind::NoSuchAnchor);
  // The "$id" ends in "#", yet the resource is found under the URI without it.
  auto found = registry.anchor("json-schema:///item.json", "a");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->kind, AnchorKind::Default);

  // An anchor missing under the URI is looked for under the resource's own
  // identifier (trailing "#" removed), parsed alone, not read against the URI.
  Json document = json(R"({"$id": "item.json#"})");
  for (bool supplied : {false, true}) {
    RegistryInput input;
    input.add(*parse_uri("http://elsewhere/doc.json"), ResourceInput::resource_ref(document, Draft::Draft202012));
    if (supplied) input.add(*parse_uri("json-schema:///item.json"), ResourceInput::value(json(R"({"$anchor": "x"})")));
    auto registry_ = build_registry(std::move(input));
    ASSERT_TRUE(registry_);
    // find_anchor looks only under the given URI, so it misses in both passes; the fallback
    // belongs to anchor().
    EXPECT_FALSE(registry_->find_anchor("http://elsewhere/doc.json", "x"));
    EXPECT_EQ(registry_->anchor("http://elsewhere/doc.json", "x").has_value(), supplied);
  }
}

TEST(Resolver, ResolutionsAreCachedInTheRegistry) {
  Fixture fixture("{}", Draft::Draft202012);
  // Taken as a baseline, because building the registry may already have filled the cache.
  std::size_t before = fixture.registry.cached_resolutions();
  auto first = fixture.registry.resolve_against(*fixture.root.base(), "x.json");
  auto second = fixture.registry.resolve_against(*fixture.root.base(), "x.json");
  ASSERT_TRUE(first && second);
  // Equal addresses show that the second call returned the cached URI and not a new, equal one.
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ(fixture.registry.cached_resolutions(), before + 1);
  // The space makes the reference invalid, and a failed resolution must leave no cache entry.
  EXPECT_FALSE(fixture.registry.resolve_against(*fixture.root.base(), "x y"));
  EXPECT_EQ(fixture.registry.cached_resolutions(), before + 1);
}

}  // namespace
}  // namespace varnitel
