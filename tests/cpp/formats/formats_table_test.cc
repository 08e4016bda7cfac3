/*
 * Pins the two steps that lead from a format name to an answer: the lookup of a checker by name
 * and draft, then the dispatch to that checker. The first test compares the lookup with a table
 * that has one column per draft. The second skips the lookup and calls checkers by enum value,
 * with inputs chosen so that a call routed to a similar checker would give the other answer.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "validator/formats/format_table.h"

namespace varnitel {
namespace {

using F = BuiltinFormat;
// Marks a name that the draft does not offer, for which the lookup must return an empty optional.
constexpr std::optional<F> kNone = std::nullopt;

// The checker per draft: 4, 6, 7, 2019-09, 2020-12, unknown.
struct TableRow {
  std::string_view name;
  // Indexed in step with the drafts array in the test below, so a new draft needs a column here
  // and an entry there at the same position.
  std::optional<F> by_draft[6];
};

TEST(FormatsTable, NamesByDraft) {
  // "hostname" is the row where the checker itself changes, from HostnameDraft4 to Hostname at
  // draft 7. The last three rows show that the lookup is exact: a capital letter, a trailing space
  // or an unlisted name gives no checker. In every row the unknown draft gets the same answer as
  // 2020-12.
  const TableRow rows[] = {
      {"date", {F::Date, F::Date, F::Date, F::Date, F::Date, F::Date}},
      {"duration", {kNone, kNone, kNone, F::Duration, F::Duration, F::Duration}},
      {"idn-email", {F::IdnEmail, F::IdnEmail, F::IdnEmail, F::IdnEmail, F::IdnEmail, F::IdnEmail}},
      {"hostname", {F::HostnameDraft4, F::HostnameDraft4, F::Hostname, F::Hostname, F::Hostname, F::Hostname}},
      {"idn-hostname", {kNone, kNone, F::IdnHostname, F::IdnHostname, F::IdnHostname, F::IdnHostname}},
      {"uri", {F::Uri, F::Uri, F::Uri, F::Uri, F::Uri, F::Uri}},
      {"uri-reference", {kNone, F::UriReference, F::UriReference, F::UriReference, F::UriReference, F::UriReference}},
      {"iri-reference", {kNone, kNone, F::IriReference, F::IriReference, F::IriReference, F::IriReference}},
      {"uri-template", {kNone, F::UriTemplate, F::UriTemplate, F::UriTemplate, F::UriTemplate, F::UriTemplate}},
      {"json-pointer", {kNone, F::JsonPointer, F::JsonPointer, F::JsonPointer, F::JsonPointer, F::JsonPointer}},
      {"relative-json-pointer", {kNone, kNone, F::RelativeJsonPointer, F::RelativeJsonPointer,
                                 F::RelativeJsonPointer, F::RelativeJsonPointer}},
      {"regex", {F::Regex, F::Regex, F::Regex, F::Regex, F::Regex, F::Regex}},
      {"uuid", {kNone, kNone, kNone, F::Uuid, F::Uuid, F::Uuid}},
      {"Date", {kNone, kNone, kNone, kNone, kNone, kNone}},
      {"date ", {kNone, kNone, kNone, kNone, kNone, kNone}},
      {"int32", {kNone, kNone, kNone, kNone, kNone, kNone}},
  };
  const Draft drafts[] = {Draft::Draft4, Draft::Draft6, Draft::Draft7, Draft::Draft201909, Draft::Draft202012,
                          Draft::Unknown};
  for (const TableRow& row : rows)
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(builtin_format(row.name, drafts[i]), row.by_draft[i]) << row.name << " in draft index " << i;
}

TEST(FormatsTable, DispatchReachesTheNamedChecker) {
  EXPECT_EQ(builtin_format_name(F::HostnameDraft4), "hostname");
  EXPECT_EQ(builtin_format_name(F::RelativeJsonPointer), "relative-json-pointer");
  // The answers that tell each pair of neighbouring checkers apart.
  EXPECT_TRUE(check_builtin_format(F::HostnameDraft4, "ab--cd"));
  // Two hyphens in the third and fourth places are what separates the hostname checkers: the draft
  // 4 one takes the label, the later one refuses it.
  EXPECT_FALSE(check_builtin_format(F::Hostname, "ab--cd"));
  EXPECT_TRUE(check_builtin_format(F::UriReference, "a/b"));
  // "a/b" has no scheme, so it is a valid reference but not a URI.
  EXPECT_FALSE(check_builtin_format(F::Uri, "a/b"));
  EXPECT_TRUE(check_builtin_format(F::Iri, "http://x/ä"));
  EXPECT_FALSE(check_builtin_format(F::Uri, "http://x/ä"));
  EXPECT_TRUE(check_builtin_format(F::IriReference, "ä"));
  // Explicit options reach the Email checker here, and the bracketed address must be refused. The
  // IdnEmail call below passes none and must accept one.
  EXPECT_FALSE(check_builtin_format(F::Email, "joe@[10.0.0.1]", EmailOptions{0, false, true}));
  EXPECT_TRUE(check_builtin_format(F::IdnEmail, "jöe@[10.0.0.1]"));
  // Lookahead must be accepted, so a pattern engine without it could not stand behind this
  // checker.
  EXPECT_TRUE(check_builtin_format(F::Regex, "a(?=b)"));
  EXPECT_FALSE(check_builtin_format(F::Regex, "(a"));
  EXPECT_TRUE(builtin_format_applies_to_every_instance(F::Regex));
  EXPECT_TRUE(builtin_format_applies_to_every_instance(F::IdnEmail));
  EXPECT_FALSE(builtin_format_applies_to_every_instance(F::Date));
}

}  // namespace
}  // namespace varnitel
