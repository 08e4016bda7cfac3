/*
 * Pins the path router: what insert accepts, refuses or reports as a conflict, and which stored
 * route a lookup picks. Routes go in with a value, and describe turns a match into that value
 * followed by its bound parameters, so one string shows both the winner and the bindings. Each
 * test fills its own router, and routes build up in it, so the order of insertion matters wherever
 * a conflict is expected.
 */
#include <gtest/gtest.h>

#include "openapi/routing/router.h"

namespace varnitel {
namespace {

std::string describe(const std::optional<RouteMatch>& match) {
  if (!match) return "none";
  std::string out = *match->value;
  for (auto [name, value] : match->params) {
    out.push_back(' ');
    out.append(name).push_back('=');
    out.append(value);
  }
  return out;
}

TEST(PathRouter, InsertOutcomes) {
  struct Case {
    const char* route;
    RouteInsertOutcome outcome;
    // Stays empty except for Conflict, and the comparison below then demands an empty
    // conflicting_route.
    const char* conflicting = "";
  };
  using O = RouteInsertOutcome;
  const Case cases[] = {
      {"/pets/{petId}", O::Inserted},
      {"/pets/{id}", O::Conflict, "/pets/{petId}"},  // names do not matter
      {"/pets", O::Inserted},
      {"/pets", O::Conflict, "/pets"},
      {"/pets/mine", O::Inserted},  // a literal beside a parameter is fine
      {"/files/{name}.json", O::Inserted},
      {"/files/{other}.json", O::Conflict, "/files/{name}.json"},
      {"/files/{name}.xml", O::Inserted},
      {"/static/{*path}", O::Inserted},
      {"/static/{*rest}", O::Conflict, "/static/{*path}"},
      {"/static/{id}", O::Inserted},
      {"/braces/{{x}}", O::Inserted},
      {"/a/{}", O::InvalidParam},
      {"/a/{x", O::InvalidParam},
      {"/a/x}", O::InvalidParam},
      {"/a/{x*}", O::InvalidParam},
      {"/a/{x*y}", O::InvalidParam},
      {"/a/{x/y}", O::InvalidParam},
      {"/a/{*}", O::InvalidParam},
      {"/a/{x{y}", O::InvalidParam},
      {"/a/{*rest}/b", O::InvalidCatchAll},
      {"/a/x{*rest}", O::InvalidCatchAll},
      {"/b/{x}{y}", O::MultipleParams},
      {"/b/{x}-{y}", O::MultipleParams},
  };
  // One router for all cases: "/pets/{id}" conflicts only because "/pets/{petId}" went in before
  // it, so reordering rows changes the outcomes.
  PathRouter router;
  for (const Case& c : cases) {
    RouteInsertResult result = router.insert(c.route, c.route);
    EXPECT_EQ(result.outcome, c.outcome) << c.route;
    EXPECT_EQ(result.conflicting_route, c.conflicting) << c.route;
  }
  // A refused route leaves nothing behind.
  EXPECT_EQ(describe(router.lookup("/a/x")), "none");
}

TEST(PathRouter, ParameterLimit) {
  auto route_with = [](int params) {
    std::string route;
    // Gives each parameter its own name, p0, p1 and so on, so that a wrong binding shows up in the
    // output.
    for (int i = 0; i < params; ++i) route += "/{p" + std::to_string(i) + "}";
    return route;
  };
  PathRouter router;
  EXPECT_EQ(router.insert(route_with(25), "25").outcome, RouteInsertOutcome::Inserted);
  // The "/x" prefix keeps this route apart from the one above, so the refusal comes from the
  // count: 25 parameters are the limit.
  EXPECT_EQ(router.insert("/x" + route_with(26), "26").outcome, RouteInsertOutcome::InvalidParam);
  // Every value bound, the last ones past the segments a lookup holds on
  // the stack.
  std::string deep(40 * 2, '/'), path = deep, expected = "deep";
  // Overwrites the odd positions of 80 slashes, leaving "/a" 40 times in both strings; the 25
  // parameters then sit at segments 41 to 65.
  for (std::size_t i = 1; i < deep.size(); i += 2) deep[i] = path[i] = 'a';
  deep += route_with(25);
  for (int i = 0; i < 25; ++i) {
    path += "/v" + std::to_string(i);
    expected += " p" + std::to_string(i) + "=v" + std::to_string(i);
  }
  ASSERT_EQ(router.insert(deep, "deep").outcome, RouteInsertOutcome::Inserted);
  // The 25-segment route inserted first cannot match this path of 65 segments, so the answer must
  // be "deep".
  EXPECT_EQ(describe(router.lookup(path)), expected);
}

TEST(PathRouter, Lookup) {
  PathRouter router;
  for (const char* route : {"", "/", "/pets", "/pets/mine", "/pets/{id}", "/pets/{id}/toys", "/a/b/c", "/a/{x}/d",
                            "/files/{name}.json", "/files/v{major}", "/files/{id}", "/static/{*path}",
                            "/static/{id}/meta", "/braces/{{x}}"}) {
    ASSERT_EQ(router.insert(route, route).outcome, RouteInsertOutcome::Inserted) << route;
  }
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"/", "/"},
      {"/pets", "/pets"},
      {"/pets/mine", "/pets/mine"},  // literal first
      {"/pets/5", "/pets/{id} id=5"},
      {"/pets/mine/toys", "/pets/{id}/toys id=mine"},  // backtracks from the literal
      {"/pets/a%20b", "/pets/{id} id=a%20b"},        // values stay encoded
      {"/pets/", "none"},                             // a parameter is never empty
      {"/pets/5/x", "none"},
      {"/a/b/c", "/a/b/c"},
      {"/a/b/d", "/a/{x}/d x=b"},
      {"/files/a.json", "/files/{name}.json name=a"},
      {"/files/.json", "/files/{id} id=.json"},  // the affixed value would be empty
      {"/files/v2", "/files/v{major} major=2"},
      {"/files/v", "/files/{id} id=v"},
      {"/static/a/b", "/static/{*path} path=a/b"},
      {"/static/1/meta", "/static/{id}/meta id=1"},
      {"/static/1/other", "/static/{*path} path=1/other"},
      {"/braces/{x}", "/braces/{{x}}"},
      {"/unknown", "none"},
  };
  // Literals win over affixed parameters, those over plain ones, and a catch-all comes last. A
  // dead end falls back to the next kind: "/static/1/other" fits {id} but fails at "other", so the
  // catch-all binds path=1/other.
  for (auto [path, expected] : cases) EXPECT_EQ(describe(router.lookup(path)), expected) << path;
}

TEST(PathRouter, DeepPathsDoNotRecurse) {
  PathRouter router;
  std::string route;
  for (int i = 0; i < 20000; ++i) route += "/{p}";
  // Over the parameter limit: refused, nothing inserted.
  EXPECT_EQ(router.insert(route, "deep").outcome, RouteInsertOutcome::InvalidParam);
  std::string literal;
  for (int i = 0; i < 20000; ++i) literal += "/a";
  // A literal route is free of the parameter limit, so all 20000 segments go in; using one stack
  // frame per segment could exhaust the stack here or in the lookups.
  ASSERT_EQ(router.insert(literal, "deep").outcome, RouteInsertOutcome::Inserted);
  EXPECT_EQ(describe(router.lookup(literal)), "deep");
  EXPECT_EQ(describe(router.lookup(literal + "/a")), "none");
}

}  // namespace
}  // namespace varnitel
