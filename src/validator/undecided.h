#pragma once
// Undecided checks. A check that cannot be decided (a pattern that no
// engine runs, put in by the caller that compiled the schema) neither holds
// nor fails: the value might go either way. Evaluation stays two-valued on
// the surface, so every keyword that only ANDs its parts needs nothing:
//
//   a false result is always decided;
//   a true result is undecided when the context's flag was raised while it
//   was evaluated (ValidationContext::mark_undecided).
//
// The flag is sticky, so a conjunction (a node's keywords, "properties",
// "allOf", "$ref") passes it up by itself. A keyword that could turn an
// undecided pass of a part into a failure, or choose by it ("not", "oneOf",
// "anyOf", "if", "contains" with its bounds, the unevaluated keywords), or
// that reports a part's outcome under trace, evaluates each part through
// `decide`: the flag cleared before, read after, and put back as it was.
// Its own result is then settled three ways (Kleene's logic: a keyword is
// decided whenever every way the undecided checks could go gives the same
// answer for it) and an undecided one reports NotApplicable: it counts
// neither valid nor invalid.
//
// A value left undecided may still be decided by cases
// (Validator::decide_by_cases): runs in which a refused pattern's check at
// a string is answered, match or no match, as `RefusedAnswers` says.
//
// Tested by tests/cpp/lumvex/lumvex_undecided_test.cc.

#include <algorithm>    // std::none_of
#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint8_t
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <utility>      // std::pair
#include <vector>       // std::vector

#include "validator/context.h"
#include "validator/trace.h"

namespace varnitel {

/// In the order of TraceOutcome's Passed, Failed and NotApplicable.
enum class Decision : std::uint8_t { Holds = 0, Fails = 1, Undecided = 2 };

static_assert(static_cast<int>(Decision::Holds) == static_cast<int>(TraceOutcome::Passed) &&
              static_cast<int>(Decision::Fails) == static_cast<int>(TraceOutcome::Failed) &&
              static_cast<int>(Decision::Undecided) == static_cast<int>(TraceOutcome::NotApplicable));

/// What a run answers for the checks of refused patterns, and what it
/// asked that it did not answer: one unknown per pattern text and string,
/// however many places ask it.
struct RefusedAnswers {
  struct Check {
    std::string pattern;
    std::string text;
    bool operator==(const Check&) const = default;
  };
  /// Past this many unknowns a run asked, its cases are not split.
  static constexpr std::size_t kMostAsked = 4;

  std::vector<std::pair<Check, bool>> given;
  /// The unknowns asked, each once, up to one past `kMostAsked`.
  std::vector<Check> asked;

  /// Whether `pattern` matches `text` in this run; none when it leaves it
  /// open (noted as asked).
  std::optional<bool> answer(std::string_view pattern, std::string_view text) {
    for (const auto& [check, matches] : given)
      if (check.pattern == pattern && check.text == text) return matches;
    if (asked.size() <= kMostAsked &&
        std::none_of(asked.begin(), asked.end(),
                     [&](const Check& check) { return check.pattern == pattern && check.text == text; }))
      asked.push_back(Check{std::string(pattern), std::string(text)});
    return std::nullopt;
  }
};

/// The flag around a keyword that evaluates parts: cleared for the first
/// part, read and cleared after each (`part`), and put back with the
/// keyword's own result (`settle`) or as it was (`restore`). The flag is
/// nearly always down, so its common path stores nothing.
class UndecidedParts {
 public:
  explicit UndecidedParts(ValidationContext& context) noexcept : context_(context), outer_(context.undecided()) {
    if (outer_) [[unlikely]]
      context.set_undecided(false);
  }
  UndecidedParts(const UndecidedParts&) = delete;
  UndecidedParts& operator=(const UndecidedParts&) = delete;

  /// The decision of the part evaluated last, which gave `holds`.
  Decision part(bool holds) noexcept {
    if (!context_.undecided()) [[likely]]
      return holds ? Decision::Holds : Decision::Fails;
    context_.set_undecided(false);
    any_ = any_ || holds;
    return holds ? Decision::Undecided : Decision::Fails;
  }
  /// What parts that must all hold decide, `valid` whether they all held.
  Decision all(bool valid) const noexcept {
    return !valid ? Decision::Fails : any_ ? Decision::Undecided : Decision::Holds;
  }
  /// The keyword's result: false when it fails, true otherwise, the flag
  /// raised when undecided (or when it was before).
  bool settle(Decision decision) noexcept {
    if (outer_ || decision == Decision::Undecided) [[unlikely]]
      context_.set_undecided(true);
    return decision != Decision::Fails;
  }
  /// The flag as it was before the parts.
  void restore() noexcept {
    if (outer_) [[unlikely]]
      context_.set_undecided(true);
  }

 private:
  ValidationContext& context_;
  bool outer_;
  bool any_ = false;  // some part held undecided
};

/// Runs `evaluate` (an evaluation that gives a bool) with the flag cleared
/// and gives its decision; the flag is put back as it was.
template <class Evaluate>
[[gnu::always_inline]] inline Decision decide(ValidationContext& context, Evaluate&& evaluate) {
  UndecidedParts parts(context);
  Decision decision = parts.part(evaluate());
  parts.restore();
  return decision;
}

/// The result of a keyword that decided `decision`: false when it fails,
/// true otherwise, the flag raised when undecided.
inline bool settle(ValidationContext& context, Decision decision) noexcept {
  if (decision == Decision::Undecided) [[unlikely]]
    context.mark_undecided();
  return decision != Decision::Fails;
}

inline TraceOutcome trace_outcome(Decision decision) noexcept { return static_cast<TraceOutcome>(decision); }

inline void report_decision(TraceCallback& callback, const LazyLocation& instance_location,
                            const Location& keyword_location, Decision decision) {
  report_event(callback, instance_location, keyword_location, trace_outcome(decision));
}

inline Decision negation(Decision decision) noexcept {
  return decision == Decision::Holds   ? Decision::Fails
         : decision == Decision::Fails ? Decision::Holds
                                       : Decision::Undecided;
}

/// Parts that must all hold: fails once one fails, else undecided once one
/// is.
struct AllHold {
  bool failed = false;
  bool undecided = false;
  void fold(Decision decision) noexcept {
    failed = failed || decision == Decision::Fails;
    undecided = undecided || decision == Decision::Undecided;
  }
  Decision result() const noexcept {
    return failed ? Decision::Fails : undecided ? Decision::Undecided : Decision::Holds;
  }
};

/// Parts of which one must hold: holds once one holds, else undecided once
/// one is.
struct AnyHolds {
  bool held = false;
  bool undecided = false;
  void fold(Decision decision) noexcept {
    held = held || decision == Decision::Holds;
    undecided = undecided || decision == Decision::Undecided;
  }
  Decision result() const noexcept {
    return held ? Decision::Holds : undecided ? Decision::Undecided : Decision::Fails;
  }
};

/// How many parts hold for sure, and how many might: a count between
/// `holding` and `holding + undecided`.
struct HoldingCount {
  std::uint64_t holding = 0;
  std::uint64_t undecided = 0;
  void fold(Decision decision) noexcept {
    if (decision == Decision::Holds) ++holding;
    if (decision == Decision::Undecided) ++undecided;
  }
  /// Whether the count lies in [min, max] for every count it might be,
  /// for none, or for some.
  Decision within(std::uint64_t min, std::uint64_t max) const noexcept {
    if (min > max) return Decision::Fails;  // no count is
    std::uint64_t most = holding + undecided < holding ? UINT64_MAX : holding + undecided;
    if (holding >= min && most <= max) return Decision::Holds;
    if (most < min || holding > max) return Decision::Fails;
    return Decision::Undecided;
  }
};

}  // namespace varnitel
