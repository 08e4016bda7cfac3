/*
 * Checks the ASCII and the internationalised email checkers: first the plain one with default
 * settings, then both with single settings changed, then the internationalised one on non-ASCII
 * text. Several addresses appear in more than one table, so a change to a shared rule can show up
 * in more than one test.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats_cases.h"
#include "validator/formats/checkers.h"

namespace varnitel {
namespace {

using testing::expect_cases;

TEST(FormatsEmail, AddressesWithDefaultSettings) {
  // The lambda leaves the settings argument at its default. Rows built with `std::string` hold
  // views of temporaries, which live until this whole call ends; moving the rows into a named list
  // would leave those views dangling. Those rows fix the local part's limit: 64 characters pass
  // and 65 do not.
  expect_cases([](std::string_view text) { return check_email(text); }, {
      {"joe.bloggs@example.com", true}, {"joe@localhost", true}, {"a!#$%&'*+/=?^_`{|}~-@example.com", true},
      {"\"joe bloggs\"@example.com", true}, {"\"joe@bloggs\"@example.com", true}, {"\"a\\\"b\"@example.com", true},
      {"\"\"@example.com", true},
      {"joe@[10.0.0.1]", true}, {"joe@[IPv6:2001:db8::1]", true}, {"joe@[IPv6:::1]", true},
      {"joe@[ipv6:2001:db8::1]", false},  // read as IPv4 text
      {"joe@[300.1.1.1]", false}, {"joe@[10.0.0]", false}, {"joe@[]", false}, {"joe@[a]b", false},
      {"joe@ab--cd.b", false}, {"joe@-a.b", false}, {"joe@a_b.c", false}, {"joe@example.", false},
      {"Joe Bloggs <joe@example.com>", true}, {"\"Bloggs, Joe\" <joe@example.com>", true},
      {"<joe@example.com>", true}, {"J. R. Bloggs<joe@example.com>", true},
      {"\"Winston Smith\" <winston.smith@recdep.minitrue> (Records Department)", false},
      {"Joe <joe@example.com", false}, {"Joe <joe@example.com> ", false}, {"Joe, Jim <joe@example.com>", false},
      {".joe@example.com", false}, {"joe.@example.com", false}, {"jo..e@example.com", false},
      {"@example.com", false}, {"joe@", false}, {"joe", false}, {"joe bloggs@example.com", false},
      {"joe@example.com, jim@example.com", false}, {"joe@@example.com", false}, {"\"joe@example.com", false},
      {std::string(64, 'a') + "@example.com", true}, {std::string(65, 'a') + "@example.com", false},
      {"jöe@example.com", false}, {"joe@bücher.de", false}, {"(comment)joe@example.com", false},
  });
}

TEST(FormatsEmail, Settings) {
  // The values are, in order, the least number of domain parts, whether address literals are
  // allowed, and whether display text is. Each set differs from the permissive {0, true, true} in
  // one place.
  EmailOptions no_literals{0, false, true}, no_display_text{0, true, false}, three_parts{3, true, true};
  EXPECT_FALSE(check_email("joe@[10.0.0.1]", no_literals));
  EXPECT_TRUE(check_email("joe@example.com", no_literals));
  EXPECT_FALSE(check_email("Joe <joe@example.com>", no_display_text));
  EXPECT_TRUE(check_email("joe@example.com", no_display_text));
  EXPECT_FALSE(check_email("joe@example.com", three_parts));
  EXPECT_TRUE(check_email("joe@mail.example.com", three_parts));
  EXPECT_TRUE(check_email("joe@[10.0.0.1]", three_parts));  // literals have no parts to count
  // The domain has two parts and three are asked for, so the settings bind this checker too.
  EXPECT_FALSE(check_idn_email("jöe@bücher.de", three_parts));
  EXPECT_FALSE(check_idn_email("jöe@[10.0.0.1]", no_literals));
}

// Letters beyond ASCII are welcome on both sides of the '@', but the dot, literal and host name
// rules still hold. The full-width U+FF20 does not count as an '@', so that row has no separator.
TEST(FormatsIdnEmail, NonAsciiAddresses) {
  expect_cases([](std::string_view text) { return check_idn_email(text); }, {
      {"joe@example.com", true}, {"δοκιμή@example.com", true}, {"\"δοκιμή\"@example.com", true},
      {"실례@실례.테스트", true}, {"joe@bücher.b", true}, {"jöe@[IPv6:::1]", true}, {"jöe@[300.0.0.1]", false},
      {"Jöe Bloggs <jöe@bücher.de>", true},  // the domain is the one inside the brackets
      {"2962", false}, {"joe bloggs@example.com", false}, {"user\uFF20example.com", false},
      {"jöe@ab--cd.b", false}, {"jöe@a_b.c", false}, {"jöe@", false}, {".jöe@example.com", false},
      {"joe@example..com", false},
  });
}

}  // namespace
}  // namespace varnitel
