/*
 * Checks the conversions between HTTP method names and the HttpMethod enum, in both directions,
 * and the error text for an unknown name.
 */
#include <gtest/gtest.h>

#include "http/methods.h"

namespace varnitel {
namespace {

TEST(HttpMethods, ParsesNamesAsciiCaseInsensitively) {
  // Only ASCII case is ignored: nothing is trimmed, and "Ë" does not match "E". CONNECT is a real
  // HTTP method, but here it parses to None like any unknown name.
  const std::pair<const char*, HttpMethod> cases[] = {
      {"get", HttpMethod::Get},         {"GET", HttpMethod::Get},       {"gEt", HttpMethod::Get},
      {"put", HttpMethod::Put},         {"QUERY", HttpMethod::Query},   {"post", HttpMethod::Post},
      {"Delete", HttpMethod::Delete},   {"options", HttpMethod::Options}, {"HEAD", HttpMethod::Head},
      {"patch", HttpMethod::Patch},     {"TRACE", HttpMethod::Trace},   {"Get ", HttpMethod::None},
      {"", HttpMethod::None},           {"CONNECT", HttpMethod::None},  {"connect", HttpMethod::None},
      {"GËT", HttpMethod::None},        {"g\0t", HttpMethod::None},     {"gets", HttpMethod::None},
  };
  for (auto [text, method] : cases) EXPECT_EQ(parse_method(text), method) << text;
}

TEST(HttpMethods, NamesAndMessages) {
  EXPECT_EQ(method_name(HttpMethod::Query), "QUERY");
  EXPECT_EQ(method_name(HttpMethod::Trace), "TRACE");
  EXPECT_EQ(method_name(HttpMethod::None), "");
  // Walks every value a byte can hold, so a method added to the validity check but not to the name
  // table, or the reverse, fails here. Each valid code must also survive the trip to its name and
  // back.
  for (int code = 0; code < 256; ++code) {
    bool valid = is_valid_method(static_cast<std::uint8_t>(code));
    EXPECT_EQ(valid, !method_name(static_cast<HttpMethod>(code)).empty()) << code;
    if (valid) {
      EXPECT_EQ(parse_method(method_name(static_cast<HttpMethod>(code))), static_cast<HttpMethod>(code));
    }
  }
  // The message repeats the input and lists the names in a fixed order, so a new method changes
  // this text.
  EXPECT_EQ(format_invalid_method("FETCH"),
            "Invalid HTTP method: FETCH. Possible values: GET, PUT, POST, DELETE, OPTIONS, HEAD, "
            "PATCH, TRACE, QUERY");
}

}  // namespace
}  // namespace varnitel
