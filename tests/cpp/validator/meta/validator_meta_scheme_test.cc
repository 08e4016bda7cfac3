// What every meta-schema check shares: the regex answer cache, the pattern
// cells, the scope stacks and visited pairs (left as found after valid, invalid and aborted
// checks), the depth bound, threads checking at once, and checks made while
// a thread's records are being destroyed.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>      // std::atomic
#include <functional>  // std::function
#include <string>      // std::string
#include <thread>      // std::thread
#include <vector>      // std::vector

#include "meta_test_util.h"
#include "support/limits.h"
#include "support/panic.h"
#include "support/stack_guard.h"
#include "validator/meta/draft2019_09/draft2019_09.h"
#include "validator/meta/draft2020_12/draft2020_12.h"
#include "validator/meta/draft4.h"
#include "validator/meta/draft6_7.h"
#include "validator/meta/meta_check.h"
#include "validator/meta/pattern_cells.h"
#include "validator/meta/thread_state.h"
#include "validator/meta/uri_cache.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::dump;
using testing::dump_all;
using testing::parse;

// Slots are refilled in ring order. The loop asks for 17 patterns, a{0} to a{16}, so the last
// overwrites slot 0. Asking for a{0} again is a miss that overwrites slot 1, where a{1} was, and
// the next miss is due in slot 2.
TEST(MetaRegexCache, KeepsSixteenAnswersAndReplacesTheOldestFirst) {
  RegexCheckCache cache;
  auto text = [](int i) { return "a{" + std::to_string(i) + "}"; };
  for (int i = 0; i <= 16; ++i) EXPECT_TRUE(is_valid_regex_cached(cache, text(i)));
  ASSERT_EQ(cache.entries().size(), 16u);
  EXPECT_EQ(cache.entries()[0].first, text(16));  // the 17th took the first's place
  EXPECT_EQ(cache.entries()[1].first, text(1));
  EXPECT_TRUE(is_valid_regex_cached(cache, text(0)));  // computed again, in the second's place
  EXPECT_EQ(cache.entries()[1].first, text(0));
  EXPECT_TRUE(is_valid_regex_cached(cache, text(0)));  // now a hit: nothing moves
  EXPECT_EQ(cache.entries()[2].first, text(2));
  EXPECT_FALSE(is_valid_regex_cached(cache, "("));
  // Refused patterns are stored too. The optional holds false, which differs from an empty one, so
  // a bad pattern need not be compiled again.
  EXPECT_EQ(cache.find("("), std::optional<bool>(false));
  EXPECT_TRUE(is_valid_regex_cached(""));
  EXPECT_FALSE(is_valid_regex_cached("(?<"));
}

TEST(MetaPatternCells, AnchorAtTheVeryEndsOfTheValue) {
  const SharedPattern& id = id_regex_cell_draft2020_12();
  const SharedPattern& anchor = anchor_regex_cell_draft2020_12();
  ASSERT_NE(id, nullptr);
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(&id, &id_regex_cell_draft2020_12());  // one cell, compiled once
  // A newline inside the value is allowed, as is one closing "#". With the "#" before a final
  // newline the value must fail, which a "$" that also matches before a last newline would let
  // through.
  EXPECT_TRUE(meta_pattern_matches(id, "a\nb#"));
  EXPECT_FALSE(meta_pattern_matches(id, "a#\n"));
  EXPECT_TRUE(meta_pattern_matches(anchor, "_a-1.b"));
  EXPECT_FALSE(meta_pattern_matches(anchor, "a\n"));
  EXPECT_FALSE(meta_pattern_matches(anchor, "\na"));
  // A cell that holds no compiled pattern matches nothing, so the caller gets a plain refusal
  // instead of a null dereference.
  EXPECT_FALSE(meta_pattern_matches(nullptr, "a"));
  // 2019-09 has cells of its own; its anchors admit ":" but no leading "_".
  const SharedPattern& id_2019 = id_regex_cell_draft2019_09();
  const SharedPattern& anchor_2019 = anchor_regex_cell_draft2019_09();
  EXPECT_NE(&id_2019, &id);
  EXPECT_TRUE(meta_pattern_matches(id_2019, "a\nb#"));
  EXPECT_FALSE(meta_pattern_matches(id_2019, "a#b"));
  EXPECT_TRUE(meta_pattern_matches(anchor_2019, "a:b"));
  EXPECT_FALSE(meta_pattern_matches(anchor, "a:b"));
  EXPECT_FALSE(meta_pattern_matches(anchor_2019, "_a"));
  EXPECT_FALSE(meta_pattern_matches(anchor_2019, "a\n"));
}

TEST(MetaScopeStack, FindsTheOutermostEntryOfItsAnchor) {
  using Fn = EvaluatedItemFn;
  // The two functions serve only as distinct values to compare. They are never called here, so a
  // mixed-up entry shows as a pointer mismatch.
  Fn first = [](const Json&, std::uint64_t) { return true; };
  Fn second = [](const Json&, std::uint64_t) { return false; };
  ScopeStack<Fn> stack;
  EXPECT_EQ(stack.find("meta"), nullptr);
  stack.pop();  // nothing to pop: stays empty
  EXPECT_TRUE(stack.empty());
  stack.push({"other", second});
  stack.push({"meta", first});
  stack.push({"meta", second});
  // Both "meta" entries are on the stack, and the one pushed first must win. Returning the nearest
  // entry instead would give second.
  EXPECT_EQ(stack.find("meta"), first);
  EXPECT_EQ(stack.find("other"), second);

  // Equal contents at two addresses: pairs are told apart by address, not by value.
  Json a = parse("{}"), b = parse("{}");
  VisitedPairs pairs;
  EXPECT_FALSE(pairs.enter(&a, &a));
  EXPECT_FALSE(pairs.enter(&a, &b));  // an equal value elsewhere is another instance
  // enter returns true when the pair is already present, and then adds nothing, so the size stays
  // 2. A caller must pair leave only with an enter that returned false.
  EXPECT_TRUE(pairs.enter(&a, &a));
  EXPECT_EQ(pairs.pairs().size(), 2u);
  // leave drops the newest pair, (a, b). The guard below relies on this: it finds (a, a) still
  // running.
  pairs.leave();
  EXPECT_EQ(pairs.pairs().size(), 1u);
  {
    VisitedGuard running(pairs, &a, &a);
    EXPECT_TRUE(running.already_running());
  }
  EXPECT_EQ(pairs.pairs().size(), 1u);  // a pair found running is not removed
}

// The order matters: the depth test treats indexes 0 to 2 as the drafts without contentSchema. A
// new entry has to keep the older drafts in front or change that test too.
const testing::MetaModes kEveryDraft[] = {
    {meta_validate_draft4, draft4_schema_is_valid, draft4_schema_collect},
    {meta_validate_draft6, draft6_root_is_valid, draft6_root_collect},
    {meta_validate_draft7, draft7_root_is_valid, draft7_root_collect},
    {meta_validate_draft2019_09, draft2019_09_root_is_valid, draft2019_09_root_collect},
    {meta_validate_draft2020_12, draft2020_12_root_is_valid, draft2020_12_root_collect},
};

/// Every mode of every draft's check on one document, as text.
std::string every_mode(const Json& document) {
  std::string out;
  for (const auto& modes : kEveryDraft) {
    out += "| " + dump(modes.first_error(document)) + (modes.is_valid(document) ? " 1 " : " 0 ");
    ErrorList errors;
    modes.collect(document, errors);
    for (const auto& line : dump_all(errors)) out += line + "; ";
  }
  return out;
}

/// Whether the thread's scope stacks and visited pairs of both drafts that
/// have them are empty.
bool scopes_empty() {
  MetaThreadState& state = *thread_meta_state();
  return state.draft2019_09.empty() && state.draft2020_12.empty();
}

// Other tests use these by position. The abort test takes index 2 and counts its scope pushes, so
// editing or moving that document can make the countdowns there miss.
const char* const kDocuments[] = {
    "{}",
    R"({"type": "string", "properties": {"a": {"items": [{"minimum": 1}]}}, "$defs": {"b": true}})",
    R"({"properties": {"a": {"not": {"type": "text"}}, "b": 5}, "dependencies": {"x": ["y", "y"]}})",
    R"({"definitions": {"a": {"$id": "x#y", "maxLength": -1.5}}, "pattern": "(", "required": []})",
    R"({"contentSchema": {"anyOf": [{"dependentRequired": {"a": 1}}]}, "exclusiveMinimum": true})",
    R"({"items": [1, {"type": 1}], "$ref": "a b", "if": {"$anchor": "1"}, "patternProperties": {"(": {}}})",
    "7",
};

// The answers are recorded first, then checks are aborted on the same thread, then the answers are
// compared again. A scope entry or visited pair left behind could change a later answer, which the
// last loop would show.
TEST(MetaScopeStack, LeftAsFoundAfterValidInvalidAndAbortedChecks) {
  std::vector<std::string> before;
  for (const char* text : kDocuments) {
    before.push_back(every_mode(parse(text)));
    EXPECT_TRUE(scopes_empty()) << text;
  }
  Json document = parse(kDocuments[2]);
  // Pushes that fail at places along the first-error check (24 pushes in
  // 2019-09, more in 2020-12) and the collect check.
  struct Dynamic {
    // A pointer to member lets one loop body reach either draft's scope within the same thread
    // record.
    DynamicScope MetaThreadState::*scope;
    ErrorPtr (*first_error)(const Json&);
    void (*collect)(const Json&, ErrorList&);
    // The largest countdown tried. It must not exceed the pushes that either check makes on the
    // document, or nothing throws and EXPECT_THROW fails.
    std::uint32_t last_countdown;
  };
  for (const Dynamic& draft : {Dynamic{&MetaThreadState::draft2019_09, meta_validate_draft2019_09,
                                       draft2019_09_root_collect, 24},
                               Dynamic{&MetaThreadState::draft2020_12, meta_validate_draft2020_12,
                                       draft2020_12_root_collect, 40}}) {
    DynamicScope& scope = thread_meta_state()->*draft.scope;
    // A countdown of n makes the nth push fail, so 1 aborts at the very start and 24 at the last
    // push of the 2019-09 first-error check. The values between abort with scopes already open,
    // which unwinding has to close.
    for (std::uint32_t countdown : {1u, 2u, 5u, 13u, draft.last_countdown}) {
      scope.failing_push_countdown = countdown;
      EXPECT_THROW(draft.first_error(document), InternalError) << countdown;
      EXPECT_TRUE(scope.empty()) << countdown;
      // Armed a second time because the collect check must abort by itself, on its own path
      // through the schema.
      scope.failing_push_countdown = countdown;
      ErrorList errors;
      EXPECT_THROW(draft.collect(document, errors), InternalError) << countdown;
      EXPECT_TRUE(scope.empty()) << countdown;
    }
    // Zero turns the failure off. The comparison below runs on this thread and uses the same
    // scopes, so an armed countdown would abort it.
    scope.failing_push_countdown = 0;
  }
  for (std::size_t i = 0; i < std::size(kDocuments); ++i) EXPECT_EQ(every_mode(parse(kDocuments[i])), before[i]);
}

// The documents are shared between the threads and only read, while scopes and visited pairs
// belong to each thread. The expected texts come from this thread before any other starts.
TEST(MetaThreads, ChecksOnSeveralThreadsAgreeWithSequentialRuns) {
  std::vector<Json> documents;
  std::vector<std::string> expected;
  for (const char* text : kDocuments) {
    documents.push_back(parse(text));
    expected.push_back(every_mode(documents.back()));
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 25; ++round)
        for (std::size_t i = 0; i < documents.size(); ++i) {
          // Each thread starts at a different document, so different checks overlap. With seven
          // documents, thread 3 goes through 3, 4, 5, 6, 0, 1, 2.
          std::size_t k = (i + t) % documents.size();
          if (every_mode(documents[k]) != expected[k]) ++mismatches;
        }
      if (!scopes_empty()) ++mismatches;
    });
  // The lambdas hold references to locals of this test, so all threads must end before it returns.
  // Joining also makes the final count complete.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(MetaThreads, AChecksDuringThreadTeardownComputesWithoutTheThreadsRecords) {
  // These are static because a member function of a local class cannot use the automatic variables
  // around it. had_records starts as true, so the test also fails if the destructor never runs.
  static std::string result;
  static bool had_records = true;
  struct CheckAtExit {
    ~CheckAtExit() {
      had_records = thread_meta_state() != nullptr;
      result = dump(meta_validate_draft4(parse(R"({"pattern": "(", "maxLength": 1})"))) + " | " +
               dump(meta_validate_draft6(parse(R"({"$ref": "#", "$schema": "x"})"))) + " | " +
               dump(meta_validate_draft7(parse(R"({"$id": "#", "$ref": "a b"})"))) + " | " +
               dump(meta_validate_draft2019_09(parse(R"({"properties": {"a": {"$id": "#a"}}})"))) + " | " +
               dump(meta_validate_draft2020_12(parse(R"({"properties": {"a": 5}})"))) + " | " +
               (uri_reference_format_cached_draft7("#") && !uri_format_cached_draft6("#") ? "uris" : "no uris");
    }
  };
  std::thread([] {
    // Thread-local objects are destroyed in reverse order of construction. This one has to be
    // constructed before the first check creates the thread's records; with the two statements
    // swapped, the destructor would still find them.
    thread_local CheckAtExit check_at_exit;  // made first, so destroyed after the records
    (void)&check_at_exit;
    EXPECT_EQ(meta_validate_draft4(parse("{}")), nullptr);
  }).join();
  EXPECT_FALSE(had_records);
  // One part per draft, each with an error, so the checks still do real work without their
  // records. "uris" needs both answers right: "#" is a valid URI reference but not a URI, as it
  // has no scheme.
  EXPECT_EQ(result,
            "#/pattern /properties/pattern/format format | #/$schema /properties/$schema/format format | "
            "#/$ref /properties/$ref/format format | #/properties/a/$id /properties/$id/pattern pattern | "
            "#/properties/a /type type:(boolean, object) | uris");
}

/// `levels` schemas nested under `keyword` ("not"), innermost {}.
Json nested(std::size_t levels, std::string_view keyword) {
  Json value = Json::empty_object();
  for (std::size_t i = 0; i < levels; ++i) {
    Json outer = Json::empty_object();
    outer.set(keyword, std::move(value));
    value = std::move(outer);
  }
  return value;
}

/// Runs `body` on a thread with `stack` bytes of stack, the smallest that
/// Python gives its threads on some platforms.
void on_small_stack(std::size_t stack, std::function<void()> body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

#ifdef VARNITEL_ADDRESS_SANITIZER
constexpr std::size_t kSmallStack = 8 * 1024 * 1024;  // instrumented frames are several times larger
#else
// At the limit of 256 nested schemas this leaves about 2 KiB of stack for each level. Larger
// frames in the recursive checks can overflow it.
constexpr std::size_t kSmallStack = 512 * 1024;
#endif

TEST(MetaDepth, NestingPastTheSharedBoundIsAnErrorInEveryMode) {
  on_small_stack(kSmallStack, [] {
    std::string deepest;
    // The path of the innermost schema in a document one level past the bound, which is where the
    // error is reported.
    for (std::size_t i = 0; i < kMaxSchemaWalkDepth + 1; ++i) deepest += "/not";
    // Every draft, through the keyword that takes one subschema in all of
    // them, and through the vocabularies' last one in 2019-09 and 2020-12.
    for (std::size_t draft = 0; draft < std::size(kEveryDraft); ++draft) {
      const testing::MetaModes& modes = kEveryDraft[draft];
      for (std::string_view keyword : {"not", "contentSchema"}) {
        if (keyword == "contentSchema" && draft < 3) continue;
        // The outermost schema does not count as a level: this document has kMaxSchemaWalkDepth
        // keywords and one schema more than that, and still passes.
        Json at_bound = nested(kMaxSchemaWalkDepth, keyword);
        Json past = nested(kMaxSchemaWalkDepth + 1, keyword);
        EXPECT_TRUE(modes.is_valid(at_bound)) << draft;
        EXPECT_EQ(modes.first_error(at_bound), nullptr) << draft;
        EXPECT_FALSE(modes.is_valid(past)) << draft;
        ErrorPtr error = modes.first_error(past);
        ASSERT_NE(error, nullptr) << draft;
        EXPECT_EQ(describe_error(*error).message, "Schema nested deeper than the limit of 256 schemas");
        if (keyword == "not") {
          // The trailing blanks surround an empty schema path and an empty keyword: the error
          // comes from the depth bound, not from a rule of the meta-schema.
          EXPECT_EQ(dump(*error), "#" + deepest + "  ") << draft;
        }
        ErrorList errors;
        modes.collect(past, errors);
        // Collecting stops at the bound with that single error, without adding others for the
        // schemas around it.
        ASSERT_EQ(errors.size(), 1u) << draft;
        EXPECT_EQ(dump(*errors[0]), dump(*error)) << draft;
      }
    }
    // Asked inside the body because the records belong to the thread with the small stack.
    EXPECT_TRUE(scopes_empty());
  });
}

}  // namespace
}  // namespace varnitel
