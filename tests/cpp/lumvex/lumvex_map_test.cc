// The keyword coverage map: inserts, the covered rule, satisfiability
// promotion and the Unsupported marks.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lumvex/coverage.h"
#include "map_dump.h"
#include "support/panic.h"

namespace varnitel {
namespace {

using testing::dump_map;
using S = Satisfiability;

// Sets only the two counters on top of what `make` gives, so a call without them describes an
// entry that no value has reached yet. The `not_applicable` count has to be set by hand where a
// test needs it.
KeywordEntry entry(EntryKind kind, S s, std::uint64_t valid = 0, std::uint64_t invalid = 0) {
  KeywordEntry e = KeywordEntry::make(kind, s);
  e.valid = valid;
  e.invalid = invalid;
  return e;
}

TEST(LumvexMap, Inserts) {
  KeywordCoverageMap map;
  EXPECT_FALSE(map.fully_covered);
  EXPECT_FALSE(keyword_map_insert(map, "/type", entry(EntryKind::Keyword, S::Both, 2)).has_value());
  // The path is taken, so this call must change nothing: the checks below still see the kind,
  // satisfiability and count of 2 from the first insert.
  insert_entry_if_absent(map, "/type", EntryKind::Node, S::NeedsInvalid);
  const KeywordEntry* found = keyword_map_find(map, "/type");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->kind, EntryKind::Keyword);
  EXPECT_EQ(found->sat(), S::Both);
  EXPECT_EQ(found->valid, 2u);

  // Unlike the insert above, this one overwrites. The count of 2 shows that the returned entry is
  // the displaced one, and the size stays 1 because the path is reused.
  auto previous = keyword_map_insert(map, "/type", entry(EntryKind::Keyword, S::NeedsValid));
  ASSERT_TRUE(previous.has_value());
  EXPECT_EQ(previous->valid, 2u);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(keyword_map_find(map, "/type")->sat(), S::NeedsValid);
  EXPECT_EQ(keyword_map_find(map, "/nope"), nullptr);

  insert_entry_if_absent(map, "", EntryKind::Node, S::Both);
  auto paths = keyword_map_paths(map);
  // Sorting keeps the check independent of the order in which the paths come back; the empty root
  // path sorts first.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"", "/type"}));
}

// Satisfiability decides which counts matter: `Both` needs a valid and an invalid hit,
// `NeedsValid` only a valid one, `NeedsInvalid` only an invalid one. So `NeedsValid` with counts 0
// and 4 is uncovered, and so is `NeedsInvalid` with 9 and 0.
TEST(LumvexMap, CoveredRule) {
  using K = EntryKind;
  struct Case {
    KeywordEntry e;
    bool covered;
  };
  KeywordEntry unsupported = KeywordEntry::unsupported(UnsupportedReason::InvalidPattern);
  // Counts of 5 and 5 would meet any of the three demands, so the expected false can come only
  // from the entry being unsupported.
  unsupported.valid = unsupported.invalid = 5;
  const Case cases[] = {
      {unsupported, false},
      {entry(K::Example, S::Both, 3, 0), false},
      {entry(K::Example, S::Both, 1, 1), true},
      {entry(K::Keyword, S::Both, 1, 0), false},
      {entry(K::Keyword, S::Both, 1, 1), true},
      {entry(K::Element, S::NeedsValid, 1, 0), true},
      {entry(K::Node, S::NeedsValid, 0, 4), false},
      {entry(K::Keyword, S::NeedsInvalid, 0, 1), true},
      {entry(K::Keyword, S::NeedsInvalid, 9, 0), false},
  };
  // The rows have no names, so a failure prints the zero-based row index.
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(is_covered(cases[i].e), cases[i].covered) << i;
  KeywordEntry not_applicable = entry(K::Keyword, S::NeedsValid);
  // Seven values the keyword did not apply to are no evidence either way: with no valid hit the
  // entry stays uncovered.
  not_applicable.not_applicable = 7;
  EXPECT_FALSE(is_covered(not_applicable));
}

// Runs one promotion over a fresh map and returns it as text, so that one comparison checks the
// path, kind and satisfiability of every entry, including those that must stay unchanged. The dump
// leaves the counts out.
std::string promoted(std::initializer_list<std::pair<const char*, KeywordEntry>> entries) {
  KeywordCoverageMap map;
  for (const auto& [path, e] : entries) keyword_map_insert(map, path, e);
  promote_satisfiability(map);
  return dump_map(map);
}

// Only a `Both` entry of kind Node or Keyword can change, and only if at least one Keyword lies
// below it, at any depth, and all of those are `NeedsValid`. Each case below breaks or meets one
// part of that rule.
TEST(LumvexMap, Promotion) {
  using K = EntryKind;
  // Every Keyword below NeedsValid: the node becomes NeedsValid.
  EXPECT_EQ(promoted({{"/properties/a", entry(K::Node, S::Both)},
                      {"/properties/a/format", entry(K::Keyword, S::NeedsValid)},
                      {"/properties/a/type", entry(K::Keyword, S::NeedsValid)}}),
            "#/properties/a Node NeedsValid\n"
            "#/properties/a/format Keyword NeedsValid\n"
            "#/properties/a/type Keyword NeedsValid");
  // One Keyword with Both keeps it.
  EXPECT_EQ(promoted({{"/properties/a", entry(K::Node, S::Both)},
                      {"/properties/a/format", entry(K::Keyword, S::NeedsValid)},
                      {"/properties/a/type", entry(K::Keyword, S::Both)}}),
            "#/properties/a Node Both\n"
            "#/properties/a/format Keyword NeedsValid\n"
            "#/properties/a/type Keyword Both");
  // No Keyword below: stays Both.
  EXPECT_EQ(promoted({{"/enum", entry(K::Node, S::Both)},
                      {"/enum/0", entry(K::Element, S::NeedsValid)},
                      {"/enum/x", entry(K::Node, S::NeedsValid)}}),
            "#/enum Node Both\n#/enum/0 Element NeedsValid\n#/enum/x Node NeedsValid");
  // /properties/ab is not below /properties/a.
  EXPECT_EQ(promoted({{"/properties/a", entry(K::Node, S::Both)},
                      {"/properties/ab", entry(K::Node, S::Both)},
                      {"/properties/ab/type", entry(K::Keyword, S::NeedsValid)}}),
            "#/properties/a Node Both\n#/properties/ab Node NeedsValid\n#/properties/ab/type Keyword NeedsValid");
  // A promoted Keyword counts for its ancestors in the same pass, and the
  // root looks at everything.
  EXPECT_EQ(promoted({{"", entry(K::Node, S::Both)},
                      {"/items", entry(K::Keyword, S::Both)},
                      {"/items/type", entry(K::Keyword, S::NeedsValid)},
                      {"/items/type/0", entry(K::Element, S::Both)}}),
            "# Node NeedsValid\n#/items Keyword NeedsValid\n#/items/type Keyword NeedsValid\n"
            "#/items/type/0 Element Both");
  // NeedsInvalid entries are neither promoted nor count as NeedsValid.
  EXPECT_EQ(promoted({{"", entry(K::Node, S::NeedsInvalid)},
                      {"/not", entry(K::Keyword, S::NeedsInvalid)},
                      {"/x", entry(K::Node, S::Both)},
                      {"/x/y", entry(K::Keyword, S::NeedsInvalid)}}),
            "# Node NeedsInvalid\n#/not Keyword NeedsInvalid\n#/x Node Both\n#/x/y Keyword NeedsInvalid");
  // Element and Example entries are never promoted.
  EXPECT_EQ(promoted({{"/a", entry(K::Element, S::Both)}, {"/a/b", entry(K::Keyword, S::NeedsValid)}}),
            "#/a Element Both\n#/a/b Keyword NeedsValid");
}

TEST(LumvexMap, PromotionAtScale) {
  // A wide map: the promotion is not quadratic, and agrees with the rule.
  KeywordCoverageMap map;
  keyword_map_insert(map, "", entry(EntryKind::Node, S::Both));
  for (int i = 0; i < 20000; ++i) {
    std::string base = "/properties/p" + std::to_string(i);
    keyword_map_insert(map, base, entry(EntryKind::Node, S::Both));
    // Odd numbers get `NeedsValid` and even ones `Both`, so p1 is promoted and p2 is not. The even
    // half also keeps the root at `Both`, since it has Keywords below it that still need an
    // invalid value.
    keyword_map_insert(map, base + "/type", entry(EntryKind::Keyword, i % 2 ? S::NeedsValid : S::Both));
  }
  promote_satisfiability(map);
  EXPECT_EQ(keyword_map_find(map, "/properties/p1")->sat(), S::NeedsValid);
  EXPECT_EQ(keyword_map_find(map, "/properties/p2")->sat(), S::Both);
  EXPECT_EQ(keyword_map_find(map, "")->sat(), S::Both);
}

TEST(LumvexMap, UnsupportedMarks) {
  KeywordCoverageMap map;
  keyword_map_insert(map, "", entry(EntryKind::Node, S::Both, 1, 1));
  // The nonzero count is there to be lost: marking must replace the entry, not just change its
  // kind.
  keyword_map_insert(map, "/pattern", entry(EntryKind::Keyword, S::NeedsValid, 3, 0));
  CompiledSchema compiled;
  compiled.invalid_patterns.emplace_back("/pattern", Json::string("("));
  // Nothing was inserted at this path, so the mark has to create the entry. The refused value is a
  // number here, which must be marked just like a malformed string.
  compiled.invalid_patterns.emplace_back("/properties/a/pattern", Json::number(5));
  mark_invalid_patterns(map, compiled);
  EXPECT_EQ(dump_map(map),
            "# Node Both\n#/pattern Unsupported InvalidPattern\n#/properties/a/pattern Unsupported InvalidPattern");
  // The dump does not show counts, so the reset from 3 to 0 needs its own check.
  EXPECT_EQ(keyword_map_find(map, "/pattern")->valid, 0u);

  // This covers the whole map: the ordinary root entry is replaced, and entries already
  // Unsupported get the new reason in place of `InvalidPattern`.
  mark_untraceable(map);
  EXPECT_EQ(dump_map(map),
            "# Unsupported UntraceableMediaType\n#/pattern Unsupported UntraceableMediaType\n"
            "#/properties/a/pattern Unsupported UntraceableMediaType");
  EXPECT_EQ(keyword_map_find(map, "")->valid, 0u);
}

// Paths and entries in iteration order.
std::string ordered(const KeywordCoverageMap& map) {
  // Nothing is sorted here, so two maps holding equal entries in a different order give different
  // text. The comparisons below rely on that to check order as well as content.
  std::string out;
  for (const auto& [path, e] : map) {
    out += '#';
    out += path;
    out += ' ';
    out += testing::describe_entry(e);
    out += '\n';
  }
  return out;
}

// Inserting one at a time serves as the reference; appending in bulk and settling once must give
// the same entries, order and indexes.
TEST(LumvexMap, SettlingKeepsTheFirstEntryAtEachPath) {
  using K = EntryKind;
  struct Row {
    std::vector<std::pair<std::string, K>> early;     // inserted one at a time
    std::vector<std::pair<std::string, K>> appended;  // appended, then settled
  };
  // In the third row "/a" already exists as an Element, so both appended "/a" entries are dropped.
  // Of the two for "/b" the first wins, which leaves "/a" Element and then "/b" Keyword.
  const Row rows[] = {
      {{}, {}},
      {{}, {{"/a", K::Keyword}, {"/a", K::Node}, {"", K::Node}}},
      {{{"/a", K::Element}}, {{"/a", K::Keyword}, {"/b", K::Keyword}, {"/a", K::Node}, {"/b", K::Node}}},
      {{{"", K::Node}, {"/x", K::Example}}, {{"/y", K::Keyword}, {"", K::Keyword}, {"/y/0", K::Element}}},
  };
  for (const Row& row : rows) {
    KeywordCoverageMap one_by_one;
    KeywordCoverageMap settled;
    for (const auto& [path, kind] : row.early) {
      // Early entries are `NeedsValid` and appended ones `Both`, so the text also shows which of
      // the two won a contested path.
      keyword_map_insert(one_by_one, path, entry(kind, S::NeedsValid));
      keyword_map_insert(settled, path, entry(kind, S::NeedsValid));
    }
    for (const auto& [path, kind] : row.appended) {
      one_by_one.insert_if_absent(path, kind, S::Both);
      settled.append_unsettled(path, kind, static_cast<std::uint8_t>(S::Both));
    }
    // Must come before the comparisons, because lookups throw while appended entries are pending.
    settled.settle();
    EXPECT_EQ(ordered(settled), ordered(one_by_one));
    EXPECT_EQ(settled.size(), one_by_one.size());
    for (const auto& [path, e] : one_by_one) EXPECT_EQ(settled.index_of(path), one_by_one.index_of(path)) << path;
    // Settled maps go on taking inserts.
    settled.insert_if_absent("/later", K::Keyword, S::Both);
    EXPECT_NE(settled.find("/later"), nullptr);
  }
  // An insert settles what was appended before it; a lookup cannot.
  KeywordCoverageMap pending;
  pending.append_unsettled("/a", EntryKind::Node, static_cast<std::uint8_t>(S::Both));
  EXPECT_THROW((void)pending.find("/a"), InternalError);
  // The pending Node is settled first and so owns the path; this Keyword then finds it taken and
  // is dropped.
  pending.insert_if_absent("/a", EntryKind::Keyword, S::NeedsValid);
  EXPECT_EQ(ordered(pending), "#/a Node Both\n");

  // Many entries with many repeats: the later blocks of slots are reused
  // after the duplicates are dropped.
  KeywordCoverageMap one_by_one;
  KeywordCoverageMap settled;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 3000; ++i) {
      // The modulus grows from 1000 to 1500 to 2000. The first round keeps 1000 of its 3000
      // entries, and the next two add 500 new paths each, dropping 2500 repeats per round.
      std::string path = "/p" + std::to_string(i % (1000 + 500 * round));
      one_by_one.insert_if_absent(path, K::Keyword, S::Both);
      settled.append_unsettled(path, K::Keyword, static_cast<std::uint8_t>(S::Both));
    }
    // Settling inside the loop makes the next round append to a map that has already dropped
    // duplicates.
    settled.settle();
    EXPECT_EQ(ordered(settled), ordered(one_by_one));
  }
}

TEST(LumvexMap, CopiesAndMoves) {
  KeywordCoverageMap original;
  for (int i = 0; i < 100; ++i)
    keyword_map_insert(original, "/properties/p" + std::to_string(i), entry(EntryKind::Node, S::Both));
  // A new map starts with this flag false, so finding it true in the copy proves that it was
  // carried over.
  original.fully_covered = true;
  KeywordCoverageMap copy = original;
  EXPECT_EQ(ordered(copy), ordered(original));
  EXPECT_TRUE(copy.fully_covered);
  // Each side goes on alone: new paths, changed entries.
  keyword_map_insert(copy, "/only/in/copy", entry(EntryKind::Keyword, S::Both));
  keyword_map_insert(original, "/only/in/original", entry(EntryKind::Keyword, S::Both));
  // Writes through the pointer that `find` returns. The original must still read 0, which shows
  // that the entries themselves are not shared.
  copy.find("/properties/p7")->valid = 3;
  EXPECT_EQ(original.find("/properties/p7")->valid, 0u);
  EXPECT_EQ(original.find("/only/in/copy"), nullptr);
  EXPECT_EQ(copy.find("/only/in/original"), nullptr);
  // Each side has the 100 common paths plus the one it gained after the copy.
  EXPECT_EQ(copy.size(), 101u);
  EXPECT_EQ(original.size(), 101u);

  KeywordCoverageMap moved = std::move(copy);
  EXPECT_EQ(moved.size(), 101u);
  EXPECT_EQ(moved.find("/properties/p7")->valid, 3u);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from map is empty
  EXPECT_EQ(copy.begin(), copy.end());
  // A moved-from map must also take inserts again, with no trace of its 101 old entries.
  copy.insert_if_absent("/again", EntryKind::Node, S::Both);
  EXPECT_EQ(ordered(copy), "#/again Node Both\n");
}

// Only the appended token is escaped, "/" as "~1" and "~" as "~0"; the base is taken as a finished
// pointer and keeps its slashes.
TEST(LumvexMap, JoinPointer) {
  EXPECT_EQ(join_pointer("", "type"), "/type");
  EXPECT_EQ(join_pointer("/properties", "a/b"), "/properties/a~1b");
  EXPECT_EQ(join_pointer("/properties", "m~n"), "/properties/m~0n");
  // An empty token still adds its slash: "/x/" names the member with the empty name inside x,
  // while "/x" is x itself.
  EXPECT_EQ(join_pointer("/x", ""), "/x/");
}

}  // namespace
}  // namespace varnitel
