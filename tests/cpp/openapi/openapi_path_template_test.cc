/*
 * Pins how a parsed path template is matched against a request path, and how a fragment is cut out
 * of a template text. The match cases go through try_match, which parses, matches and flattens the
 * verdict and the bound pairs into one string, so a single comparison covers all of it. The last
 * test calls strip_template_fragment directly.
 */
#include <gtest/gtest.h>

#include "openapi/routing/path_template.h"
#include "openapi/routing/routes.h"

namespace varnitel {
namespace {

// "ok a=1 b=2", "fail a=1" (pairs left behind), "unparsed".
std::string try_match(const char* text, const char* path) {
  auto parsed = parse_path_template(text);
  if (!parsed) return "unparsed";
  RoutePairs pairs;
  // Must run before the loop, since it fills pairs. A failed match does not clear them: "/a/{id}"
  // on "/a/1/2" binds id=1, then fails on the leftover "/2", giving "fail id=1".
  std::string out = match_template(*parsed, path, pairs) ? "ok" : "fail";
  for (auto [name, value] : pairs) {
    out.push_back(' ');
    out.append(name).push_back('=');
    out.append(value);
  }
  return out;
}

TEST(PathTemplate, Match) {
  struct Case {
    const char* text;
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/a/{id}", "/a/1", "ok id=1"},
      {"/a/{id}", "/a/", "fail"},
      {"/a/{id}", "/a", "fail"},
      {"/a/{id}", "/a/1/2", "fail id=1"},
      {"/b/{id}/c", "/b/1/d", "fail id=1"},
      {"/files/{a}{b}", "/files/xyz", "ok a=xyz"},  // the second parameter is dropped
      {"/files/{a}{b}", "/files/", "fail"},
      {"/a/{unclosed", "/a/x", "unparsed"},
      {"/x/{a}-{b}", "/x/1-2-3", "ok a=1 b=2-3"},
      {"/x/{a}-{b}", "/x/-2", "fail"},
      {"/x/{a}-{b}", "/x/1-", "fail"},
      {"/f/{name}.{ext}", "/f/a.b.c", "ok name=a ext=b.c"},
      {"/f/{a}.{b}.c", "/f/x.y.c.c", "ok a=x b=y.c"},  // backtracks over ".c"
      {"/f/v{major}.{minor}", "/f/v1.2", "ok major=1 minor=2"},
      {"/f/v{major}.{minor}", "/f/w1.2", "fail"},
      {"/f/{name}.json", "/f/a.json.json", "ok name=a.json"},
      {"/f/{}", "/f/x", "ok =x"},
      {"/f/a}b", "/f/a}b", "ok"},  // "}" outside a name is literal
      {"/\xC3\xA9/{a}\xC3\xA9{b}", "/\xC3\xA9/\xC3\xA9\xC3\xA9x", "ok a=\xC3\xA9 b=x"},  // whole characters
  };
  for (const Case& c : cases) EXPECT_EQ(try_match(c.text, c.path), c.expected) << c.text << " " << c.path;
}

TEST(PathTemplate, RepeatedLiteralsMatchInPolynomialTime) {
  std::string text = "/{a}x{b}x{c}x{d}x{e}x{f}x{g}y";
  // Without a "y" the match must fail, but the six "x" literals fit among 3000 characters in so
  // many ways that trying each placement would take far too long.
  std::string path = "/" + std::string(3000, 'x');
  EXPECT_EQ(try_match(text.c_str(), path.c_str()), "fail");
}

TEST(PathTemplate, StripFragment) {
  // The cut runs from the first "#" up to the next "/", so "/a#b/c#d" keeps its later "#d". No
  // doubled slash remains: "/api/#v2/items" becomes "/api/items".
  const std::pair<const char*, const char*> cases[] = {
      {"/rpc#create", "/rpc"},       {"/rpc/#create", "/rpc/"},      {"/api#v2/items", "/api/items"},
      {"/api/#v2/items", "/api/items"}, {"#v2/items", "/items"},     {"/a#b#c/d", "/a/d"},
      {"/a#b/c#d", "/a/c#d"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(strip_template_fragment(text), expected) << text;
  // A text without "#" gives no value, not an unchanged copy.
  EXPECT_EQ(strip_template_fragment("/plain"), std::nullopt);
}

}  // namespace
}  // namespace varnitel
