// Routing a request path: trailing "/", base paths, fragments and the
// fallback templates.

#include <gtest/gtest.h>

#include "openapi/recorders/recording.h"
#include "openapi/routing/url.h"
#include "recorders_test_util.h"

namespace varnitel {
namespace {

using testing::build;

// A document with a GET operation on each template.
std::string document(std::initializer_list<const char*> templates) {
  std::string paths;
  for (const char* t : templates) {
    // The comma goes in front of every template but the first, so the members join into valid JSON
    // and an empty list leaves "paths" an empty object.
    if (!paths.empty()) paths += ",";
    // The template goes in without JSON escaping, so a quote or backslash in one would break the
    // document. The templates used below contain neither.
    paths += "\"" + std::string(t) + "\": {\"get\": {\"responses\": {\"200\": {\"description\": \"ok\"}}}}";
  }
  // The raw string ends just after the brace that opens "paths"; the first brace of the closing
  // pair ends "paths", the second the document.
  return R"({"openapi": "3.0.0", "info": {"title": "t", "version": "1"}, "paths": {)" + paths + "}}";
}

// "template name=value ..." or "none".
std::string route(const OperationsMap& map, std::string_view url) {
  // The request and the storage are locals that stay alive until the text is built, because the
  // routed values may view either of them. Returning the routed result itself would leave dangling
  // views.
  RecordedRequest req = testing::request(HttpMethod::Get, url);
  std::string storage;
  auto routed = route_request(map, routing_path(map, req.url, storage));
  if (!routed) return "none";
  std::string out = *routed->template_text;
  for (auto [name, value] : routed->params.pairs) out += " " + std::string(name) + "=" + std::string(value);
  return out;
}

// With both spellings declared, "/pets" takes the request with and without the slash. One trailing
// "/" is forgiven, so "/pets//" still has one too many.
TEST(Routing, TrailingSlash) {
  OperationsMap both = build(document({"/pets", "/pets/"}));
  EXPECT_EQ(route(both, "http://h/pets"), "/pets");
  EXPECT_EQ(route(both, "http://h/pets/"), "/pets");
  EXPECT_EQ(route(both, "http://h/pets//"), "none");  // one "/" only

  // A template that itself ends in "/" is also reached without it, and the result shows the
  // template as it was declared.
  OperationsMap slash_only = build(document({"/pets/"}));
  EXPECT_EQ(route(slash_only, "http://h/pets"), "/pets/");
  EXPECT_EQ(route(slash_only, "http://h/pets/"), "/pets/");

  OperationsMap root = build(document({"/"}));
  EXPECT_EQ(route(root, "http://h/"), "/");
  // A URL with no path at all routes like "/".
  EXPECT_EQ(route(root, "http://h"), "/");
}

TEST(Routing, BasePathIsPartOfTheTemplate) {
  // The base path ends in "/" and the template starts with one; the joined text has a single
  // slash, "/api/pets/{id}".
  OperationsMap map = build(document({"/pets/{id}"}), "/api/");
  EXPECT_EQ(route(map, "http://h/api/pets/5"), "/api/pets/{id} id=5");
  EXPECT_EQ(route(map, "http://h/pets/5"), "none");
  // The query takes no part in routing, and the value stays percent-encoded as it was sent:
  // "a%20b", not "a b".
  EXPECT_EQ(route(map, "http://h/api/pets/a%20b?x=1"), "/api/pets/{id} id=a%20b");
}

TEST(Routing, Fragments) {
  OperationsMap map = build(document({"/rpc#create", "/rpc#delete"}));
  EXPECT_EQ(route(map, "http://h/rpc#create"), "/rpc#create");
  // An encoded "#" in the path selects a fragment template just as a real fragment does.
  EXPECT_EQ(route(map, "http://h/rpc%23delete"), "/rpc#delete");
  EXPECT_EQ(route(map, "http://h/rpc#"), "none");
  EXPECT_EQ(route(map, "http://h/rpc"), "none");

  // Without "#" templates the fragment takes no part.
  OperationsMap plain = build(document({"/rpc"}));
  EXPECT_EQ(route(plain, "http://h/rpc#create"), "/rpc");
}

TEST(Routing, LookupPathWithFragment) {
  struct Case {
    const char* url;
    const char* expected;
    bool borrowed;
  };
  // A non-empty fragment is appended and the path is left as it is, so "/x%23y" with "frag" keeps
  // its "%23". With no fragment or an empty one, each "%23" in the path becomes "#": "/a%23b%23c#"
  // gives "/a#b#c". A path with neither needs no rewriting.
  const Case cases[] = {
      {"http://h/rpc#create", "/rpc#create", false},
      {"http://h/rpc%23create", "/rpc#create", false},
      {"http://h/a%23b%23c#", "/a#b#c", false},
      {"http://h/x%23y#frag", "/x%23y#frag", false},
      {"http://h/rpc", "/rpc", true},
  };
  for (const Case& c : cases) {
    RecordedRequest req = testing::request(HttpMethod::Get, c.url);
    // Filled beforehand, so a result appended to old contents instead of replacing them would
    // show.
    std::string storage = "untouched";
    std::string_view path = lookup_path_with_fragment(req.url, storage);
    EXPECT_EQ(path, c.expected) << c.url;
    // Compares addresses, not text: a borrowed result is the request's own path with no copy made.
    EXPECT_EQ(path.data() == req.url.path.data(), c.borrowed) << c.url;
  }
}

TEST(Routing, FallbackTemplatesKeepOnlyTheMatchingBindings) {
  // Both templates are refused by the router (two parameters in a
  // segment); templates enter in text order.
  OperationsMap map = build(document({"/m/{y}{b}/{x}{c}", "/m/{x}{y}/one"}));
  ASSERT_EQ(map.fallback_routes.size(), 2u);
  // "/m/{x}{y}/one" sorts first and is tried first. It can bind x=p before "one" fails to match
  // "q"; that binding must not survive into the result of the second template, which gives y=p and
  // x=q.
  EXPECT_EQ(route(map, "http://h/m/p/q"), "/m/{y}{b}/{x}{c} y=p x=q");
  EXPECT_EQ(route(map, "http://h/m/p/one"), "/m/{x}{y}/one x=p");
  EXPECT_EQ(route(map, "http://h/m/p"), "none");

  RecordedRequest req = testing::request(HttpMethod::Get, "http://h/m/p/q");
  std::string storage;
  auto routed = route_request(map, routing_path(map, req.url, storage));
  ASSERT_TRUE(routed);
  EXPECT_EQ(route_param(routed->params, "x"), "q");
  EXPECT_EQ(route_param(routed->params, "y"), "p");
  // "y" takes the whole segment "p", so "b" gets no pair at all rather than an empty value.
  EXPECT_EQ(route_param(routed->params, "b"), std::nullopt);
}

TEST(Routing, RouterBeforeFallback) {
  // "/pets/{id}" comes first in text order and keeps the route.
  OperationsMap map = build(document({"/pets/{petId}", "/pets/{id}", "/x/{a}-{b}"}));
  EXPECT_EQ(route(map, "http://h/pets/5"), "/pets/{id} id=5");
  // The split falls at the first "-", which leaves "2-3" for b. An empty value for a is refused,
  // so "-2" below has no route.
  EXPECT_EQ(route(map, "http://h/x/1-2-3"), "/x/{a}-{b} a=1 b=2-3");
  EXPECT_EQ(route(map, "http://h/x/-2"), "none");
}

// A path routed before is routed from the map's memo: the same operation,
// template and values, the values viewing the path routed now (or the
// storage the fragment went into), whichever template kind took it, past
// more paths than the memo holds; a method the template lacks is no route.
TEST(Routing, RoutedAgainAsRoutedFirst) {
  OperationsMap map = build(document({"/pets/{id}", "/m/{y}{b}/{x}{c}", "/x/{a}-{b}", "/rpc#create"}));
  auto routed = [&map](HttpMethod method, const std::string& url) {
    RecordedRequest request = testing::request(method, url);
    std::string storage;
    auto route = route_or_warn(map, request_line_of(request), storage);
    if (!route) return std::string("none");
    std::string out = *route->template_text;
    for (auto [name, value] : route->params.pairs) {
      // A view lies in a buffer when it starts no earlier and ends no later than the buffer. This
      // catches values that still view the path of an earlier request.
      const bool in_path = value.data() >= request.url.path.data() &&
                           value.data() + value.size() <= request.url.path.data() + request.url.path.size();
      const bool in_storage =
          value.data() >= storage.data() && value.data() + value.size() <= storage.data() + storage.size();
      EXPECT_TRUE(in_path || in_storage) << url;
      out += " " + std::string(name) + "=" + std::string(value);
    }
    return out;
  };
  std::vector<std::string> urls = {"http://h/pets/5", "http://h/m/p/q", "http://h/x/1-2-3", "http://h/rpc%23create",
                                   "http://h/pets/a%20b/"};
  for (int i = 0; i < 200; ++i) urls.push_back("http://h/pets/" + std::to_string(i));
  std::vector<std::string> first;
  // The first pass records the answers that the later rounds must repeat; the five checks below
  // pin the ones that differ in kind.
  for (const std::string& url : urls) first.push_back(routed(HttpMethod::Get, url));
  EXPECT_EQ(first[0], "/pets/{id} id=5");
  EXPECT_EQ(first[1], "/m/{y}{b}/{x}{c} y=p x=q");
  EXPECT_EQ(first[2], "/x/{a}-{b} a=1 b=2-3");
  EXPECT_EQ(first[3], "/rpc#create");
  EXPECT_EQ(first[4], "/pets/{id} id=a%20b");
  for (int round = 0; round < 2; ++round)
    for (std::size_t i = 0; i < urls.size(); ++i) EXPECT_EQ(routed(HttpMethod::Get, urls[i]), first[i]) << urls[i];
  // GET on this path has been routed by now, so a remembered path must not answer for a method its
  // template lacks, on the first try or the second.
  for (int round = 0; round < 2; ++round) EXPECT_EQ(routed(HttpMethod::Post, "http://h/pets/5"), "none");
}

}  // namespace
}  // namespace varnitel
