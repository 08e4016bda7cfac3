// What every meta-schema check shares: the regex answer cache, the scope
// stacks and visited pairs (left as found after valid, invalid and aborted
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
#include "validator/meta/draft2020_12.h"
#include "validator/meta/draft4.h"
#include "validator/meta/meta_check.h"
#include "validator/meta/pattern_cells.h"
#include "validator/meta/thread_state.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::dump;
using testing::dump_all;
using testing::parse;

// The cache has 16 places, filled in order and then reused in that same order. A test that adds or
// removes a lookup shifts which place is overwritten next, so the later index checks depend on
// each earlier call.
TEST(MetaRegexCache, KeepsSixteenAnswersAndReplacesTheOldestFirst) {
  RegexCheckCache cache;
  auto text = [](int i) { return "a{" + std::to_string(i) + "}"; };
  // Seventeen different patterns, "a{0}" to "a{16}", go into sixteen places, so exactly one answer
  // is pushed out.
  for (int i = 0; i <= 16; ++i) EXPECT_TRUE(is_valid_regex_cached(cache, text(i)));
  ASSERT_EQ(cache.entries().size(), 16u);
  EXPECT_EQ(cache.entries()[0].first, text(16));  // the 17th took the first's place
  EXPECT_EQ(cache.entries()[1].first, text(1));
  EXPECT_TRUE(is_valid_regex_cached(cache, text(0)));  // computed again, in the second's place
  EXPECT_EQ(cache.entries()[1].first, text(0));
  EXPECT_TRUE(is_valid_regex_cached(cache, text(0)));  // now a hit: nothing moves
  // The hit above neither moved an entry nor used up a place: the third is still the next to go.
  // Replacement follows the order of insertion, not of use.
  EXPECT_EQ(cache.entries()[2].first, text(2));
  EXPECT_FALSE(is_valid_regex_cached(cache, "("));
  // Negative answers are stored too. A found false means "known to be invalid", which is different
  // from an empty optional, meaning "not in the cache".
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
  // A newline inside the value is allowed, but a "#" may only be its very last character. An end
  // anchor that also matched before a final newline would wrongly accept "a#\n" below.
  EXPECT_TRUE(meta_pattern_matches(id, "a\nb#"));
  EXPECT_FALSE(meta_pattern_matches(id, "a#\n"));
  EXPECT_TRUE(meta_pattern_matches(anchor, "_a-1.b"));
  EXPECT_FALSE(meta_pattern_matches(anchor, "a\n"));
  EXPECT_FALSE(meta_pattern_matches(anchor, "\na"));
  // A null pattern gives no match instead of being dereferenced.
  EXPECT_FALSE(meta_pattern_matches(nullptr, "a"));
}

TEST(MetaScopeStack, FindsTheOutermostEntryOfItsAnchor) {
  using Fn = EvaluatedItemFn;
  // Lambdas without captures convert to plain function pointers, so the answers of find can be
  // compared by address; neither function is called here.
  Fn first = [](const Json&, std::uint64_t) { return true; };
  Fn second = [](const Json&, std::uint64_t) { return false; };
  ScopeStack<Fn> stack;
  EXPECT_EQ(stack.find("meta"), nullptr);
  stack.pop();  // nothing to pop: stays empty
  EXPECT_TRUE(stack.empty());
  stack.push({"other", second});
  stack.push({"meta", first});
  stack.push({"meta", second});
  // Two entries share the anchor "meta", and the one pushed first wins. This is the lookup that a
  // dynamic reference needs, which resolves to the outermost matching scope.
  EXPECT_EQ(stack.find("meta"), first);
  EXPECT_EQ(stack.find("other"), second);

  // Both values are equal in content but have different addresses, and pairs are compared by
  // address.
  Json a = parse("{}"), b = parse("{}");
  VisitedPairs pairs;
  EXPECT_FALSE(pairs.enter(&a, &a));
  EXPECT_FALSE(pairs.enter(&a, &b));  // an equal value elsewhere is another instance
  // A true result means the pair was already present; it is not added again, so three calls leave
  // two pairs.
  EXPECT_TRUE(pairs.enter(&a, &a));
  EXPECT_EQ(pairs.pairs().size(), 2u);
  // Removes the pair entered last, (a, b), and leaves (a, a) for the guard below to find.
  pairs.leave();
  EXPECT_EQ(pairs.pairs().size(), 1u);
  {
    // The inner block ends the guard's life before the size is checked again.
    VisitedGuard running(pairs, &a, &a);
    EXPECT_TRUE(running.already_running());
  }
  EXPECT_EQ(pairs.pairs().size(), 1u);  // a pair found running is not removed
}

/// Every mode of both checks on one document, as text.
std::string every_mode(const Json& document) {
  std::string out = dump(meta_validate_draft4(document)) + (draft4_schema_is_valid(document) ? " 1 " : " 0 ");
  ErrorList errors;
  draft4_schema_collect(document, errors);
  for (const auto& line : dump_all(errors)) out += line + "; ";
  out += "| " + dump(meta_validate_draft2020_12(document)) + (draft2020_12_root_is_valid(document) ? " 1 " : " 0 ");
  // The list is reused, so it is emptied first; otherwise Draft 4's errors could show up again in
  // the 2020-12 part of the text.
  errors.clear();
  draft2020_12_root_collect(document, errors);
  for (const auto& line : dump_all(errors)) out += line + "; ";
  return out;
}

const char* const kDocuments[] = {
    "{}",
    R"({"type": "string", "properties": {"a": {"items": [{"minimum": 1}]}}, "$defs": {"b": true}})",
    R"({"properties": {"a": {"not": {"type": "text"}}, "b": 5}, "dependencies": {"x": ["y", "y"]}})",
    R"({"definitions": {"a": {"$id": "x#y", "maxLength": -1.5}}, "pattern": "(", "required": []})",
    R"({"contentSchema": {"anyOf": [{"dependentRequired": {"a": 1}}]}, "exclusiveMinimum": true})",
    "7",
};

TEST(MetaScopeStack, LeftAsFoundAfterValidInvalidAndAbortedChecks) {
  DynamicScope& scope = thread_meta_state()->draft2020_12;
  std::vector<std::string> before;
  for (const char* text : kDocuments) {
    before.push_back(every_mode(parse(text)));
    EXPECT_TRUE(scope.empty()) << text;
  }
  Json document = parse(kDocuments[2]);
  // Each value makes a push throw at a different point of the walk, so unwinding is tried with few
  // and with many pushes behind it. The document must cause enough pushes to use up the largest
  // countdown, or nothing would be thrown.
  for (std::uint32_t countdown : {1u, 2u, 5u, 13u, 40u}) {
    scope.failing_push_countdown = countdown;
    EXPECT_THROW(meta_validate_draft2020_12(document), InternalError) << countdown;
    EXPECT_TRUE(scope.empty()) << countdown;
    scope.failing_push_countdown = countdown;
    ErrorList errors;
    EXPECT_THROW(draft2020_12_root_collect(document, errors), InternalError) << countdown;
    EXPECT_TRUE(scope.empty()) << countdown;
  }
  scope.failing_push_countdown = 0;
  // Equal text after the aborted runs shows that they left nothing behind that changes a later
  // answer.
  for (std::size_t i = 0; i < std::size(kDocuments); ++i) EXPECT_EQ(every_mode(parse(kDocuments[i])), before[i]);
}

TEST(MetaThreads, ChecksOnSeveralThreadsAgreeWithSequentialRuns) {
  std::vector<Json> documents;
  std::vector<std::string> expected;
  for (const char* text : kDocuments) {
    documents.push_back(parse(text));
    expected.push_back(every_mode(documents.back()));
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  // The thread number is captured by value because the loop changes it. The documents and expected
  // texts are complete before the first thread starts and are only read from then on.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 25; ++round)
        for (std::size_t i = 0; i < documents.size(); ++i) {
          // Each thread starts at a different document, so different checks tend to overlap:
          // thread 1 begins with document 1, thread 2 with document 2.
          std::size_t k = (i + t) % documents.size();
          if (every_mode(documents[k]) != expected[k]) ++mismatches;
        }
      if (!thread_meta_state()->draft2020_12.empty()) ++mismatches;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(MetaThreads, AChecksDuringThreadTeardownComputesWithoutTheThreadsRecords) {
  // Both variables are static because a local class cannot use the enclosing function's automatic
  // variables. had_records starts as true, so the test fails if the destructor never runs.
  static std::string result;
  static bool had_records = true;
  struct CheckAtExit {
    ~CheckAtExit() {
      had_records = thread_meta_state() != nullptr;
      result = dump(meta_validate_draft4(parse(R"({"pattern": "(", "maxLength": 1})"))) + " | " +
               dump(meta_validate_draft2020_12(parse(R"({"properties": {"a": 5}})")));
    }
  };
  std::thread([] {
    thread_local CheckAtExit check_at_exit;  // made first, so destroyed after the records
    (void)&check_at_exit;
    // This check creates the thread's records after check_at_exit. Thread-local objects are
    // destroyed in reverse order, so the destructor above runs when the records are already gone.
    EXPECT_EQ(meta_validate_draft4(parse("{}")), nullptr);
  }).join();
  EXPECT_FALSE(had_records);
  EXPECT_EQ(result, "#/pattern /properties/pattern/format format | #/properties/a /type type:(boolean, object)");
}

/// `levels` schemas nested under `keyword` ("not"), innermost {}.
Json nested(std::size_t levels, std::string_view keyword) {
  // Built from the inside out by moving, so no level is copied. Zero levels give {}, and n levels
  // give n + 1 schemas counting the innermost.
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
  // pthread_create takes a plain function pointer, so the body travels through the void pointer.
  // It is a parameter of this function and stays alive until the join.
  auto run = [](void* argument) -> void* {
    (*static_cast<std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSmallStack = 8 * 1024 * 1024;  // instrumented frames are several times larger
#else
constexpr std::size_t kSmallStack = 512 * 1024;
#endif

TEST(MetaDepth, NestingPastTheSharedBoundIsAnErrorInEveryMode) {
  on_small_stack(kSmallStack, [] {
    std::string deepest;
    // One step more than the bound, which is the path of the innermost schema in `past`, the first
    // one that lies too deep.
    for (std::size_t i = 0; i < kMaxSchemaWalkDepth + 1; ++i) deepest += "/not";
    for (std::string_view keyword : {"not", "contentSchema"}) {
      Json at_bound = nested(kMaxSchemaWalkDepth, keyword);
      Json past = nested(kMaxSchemaWalkDepth + 1, keyword);
      EXPECT_TRUE(draft2020_12_root_is_valid(at_bound));
      EXPECT_EQ(meta_validate_draft2020_12(at_bound), nullptr);
      EXPECT_FALSE(draft2020_12_root_is_valid(past));
      ErrorPtr error = meta_validate_draft2020_12(past);
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(describe_error(*error).message, "Schema nested deeper than the limit of 256 schemas");
      // The expected path is made of "/not" steps, so it fits only this keyword.
      if (keyword == "not") {
        EXPECT_EQ(error->instance_path.text(), deepest);
      }
      ErrorList errors;
      draft2020_12_root_collect(past, errors);
      // Collecting also gives a single error, the same one that the first-error mode returns.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(dump(*errors[0]), dump(*error));
    }
    // Draft 4 is tried with "not" alone because it has no "contentSchema" keyword whose value
    // would be walked as a schema.
    Json at_bound = nested(kMaxSchemaWalkDepth, "not");
    Json past = nested(kMaxSchemaWalkDepth + 1, "not");
    EXPECT_TRUE(draft4_schema_is_valid(at_bound));
    EXPECT_FALSE(draft4_schema_is_valid(past));
    // The text lists instance path, schema path and keyword; the two trailing spaces show that the
    // last two are empty for this error.
    EXPECT_EQ(dump(meta_validate_draft4(past)), "#" + deepest + "  ");
    ErrorList errors;
    draft4_schema_collect(past, errors);
    EXPECT_EQ(dump_all(errors), std::vector<std::string>{"#" + deepest + "  "});
    EXPECT_TRUE(thread_meta_state()->draft2020_12.empty());
  });
}

}  // namespace
}  // namespace varnitel
