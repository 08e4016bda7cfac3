/*
 * Builds a recorded request from its parts and checks that a URL without a scheme is refused,
 * while an absolute one is stored in normalised form beside its parsed components.
 */
#include <gtest/gtest.h>

#include "http/request.h"

namespace varnitel {
namespace {

TEST(RecordedRequest, NeedsAnAbsoluteUrl) {
  auto relative = new_recorded_request(HttpMethod::Get, "/pets", std::nullopt, {});
  ASSERT_FALSE(relative.has_value());
  EXPECT_EQ(relative.error().message, "relative URL without a base");

  CaseInsensitiveHeaders headers;
  headers.insert("Content-Type", "application/json");
  // The scheme and host become lower case, port 80 is dropped as the http default, and
  // "/pets/../pets" collapses to "/pets". The headers are moved in, so they are read back through
  // the request.
  auto request = new_recorded_request(HttpMethod::Post, "HTTP://Example.COM:80/pets/../pets?q=1#f",
                                      std::string("{}"), std::move(headers));
  ASSERT_TRUE(request.has_value()) << request.error().message;
  EXPECT_EQ(request->url_text, "http://example.com/pets?q=1#f");
  EXPECT_EQ(request->url.path, "/pets");
  EXPECT_EQ(request->url.query, "q=1");
  EXPECT_EQ(request->body, "{}");
  EXPECT_EQ(request->method, HttpMethod::Post);
  EXPECT_EQ(get_header(request->headers, "content-type"), "application/json");
}

}  // namespace
}  // namespace varnitel
