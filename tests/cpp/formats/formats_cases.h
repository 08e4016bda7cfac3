#pragma once
// Table rows for the checker tests: a text and the answer expected of it.

#include <gtest/gtest.h>

#include <initializer_list>  // std::initializer_list
#include <string_view>       // std::string_view

namespace varnitel::testing {

struct FormatCase {
  std::string_view text;
  bool valid;
};

/// Checks every row and names the failing texts.
template <class Check>
void expect_cases(Check&& check, std::initializer_list<FormatCase> cases) {
  for (const FormatCase& row : cases) EXPECT_EQ(check(row.text), row.valid) << "text: \"" << row.text << '"';
}

}  // namespace varnitel::testing
