// The linear-time engine: RE2.
//
// RE2 compiles a pattern into an automaton and matches in time linear in the
// text, whatever the pattern, so hostile patterns such as ^(a+)+$ cost
// nothing special. It has no look-around and no back-references, limits
// counted repeats to 1000 (also in the product of nested ones) and takes one
// memory budget for the program and its lazy DFA caches: two thirds for the
// program, the rest and whatever the program leaves for the caches. The
// closest budget to the two limits is therefore 3/2 of the program limit,
// capped at the sum of both; a tiny program limit then makes every pattern
// refuse. Matching needs no captures, so groups are compiled as
// non-capturing, which keeps the faster matchers available.
//
// A const RE2 is safe to match from several threads at once; RE2 keeps each
// match's scratch state itself. When a DFA cache fills up RE2 falls back to its NFA,
// still linear; only a failed allocation can end a match without an answer.
//
// Charged matches. RE2 says nothing of the work a match did, so it is
// charged before it runs, by the bytes it may read. The lazy DFA reads a
// byte in 1 to 5 ns once its states are built, and a pattern the
// translation does not mark (`automaton_may_thrash`) has few enough states
// to keep: `scan_steps`. A marked pattern may build a state a byte until the
// cache thrashes and then run the NFA, whose cost a byte grows with the
// program (some 20 ns plus 0.2 to 0.5 ns an instruction, measured):
// charged (instructions + 64) / 16 steps a byte, an upper bound at 10 ns a
// step. Its cache is kept near `kThrashingDfaMemory`, so that RE2 gives up
// on the DFA after little work and memory instead of building states up to
// a large `dfa_size_limit` (128 MiB of them took a second a MiB).
//
// Tested by tests/cpp/validator/pattern/validator_pattern_engine_test.cc.

#include <re2/re2.h>

#include <algorithm>  // std::max, std::min
#include <cstdint>    // std::int64_t, std::uint64_t
#include <limits>     // std::numeric_limits

#include "regex_dialect/automaton.h"
#include "validator/pattern/engine.h"

namespace varnitel {

namespace {

// The DFA memory of a pattern whose automaton may thrash.
constexpr std::int64_t kThrashingDfaMemory = 1 << 20;
// The NFA's charge a byte, in sixteenths of a step: this plus the program's
// instructions.
constexpr std::uint64_t kNfaByteOverhead = 64;

// Pays for an automaton's work from a budget: what it reads as a scan,
// what it builds from the interaction's steps.
class BudgetMeter final : public AutomatonMeter {
 public:
  explicit BudgetMeter(BacktrackBudget& budget) noexcept : budget_(budget) {}
  bool pay(const AutomatonWork& work) noexcept override {
    return budget_.pay_scan(work.bytes / kScanBytesPerStep) && (work.visits == 0 || budget_.pay(work.visits));
  }

 private:
  BacktrackBudget& budget_;
};

class LinearPattern final : public CompiledPattern {
 public:
  LinearPattern(std::string_view text, const RE2::Options& options)
      : re_(re2::StringPiece(text.data(), text.size()), options) {}

  const RE2& re() const noexcept { return re_; }
  /// A marked pattern: charged matches run `automaton`, or, without one,
  /// are charged the NFA's cost.
  void mark_thrashing(std::shared_ptr<const CodePointAutomaton> automaton) noexcept {
    automaton_ = std::move(automaton);
    if (!automaton_) nfa_weight_ = static_cast<std::uint64_t>(re_.ProgramSize()) + kNfaByteOverhead;
  }

  PatternMatch search(std::string_view text) const noexcept override {
    try {
      return re_.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, nullptr, 0);
    } catch (...) {  // an allocation for the DFA caches
      return std::unexpected(PatternMatchError::Failure);
    }
  }
  RegexEngineKind engine() const noexcept override { return RegexEngineKind::Linear; }

 private:
  PatternMatch search_charged(std::string_view text, BacktrackBudget& budget) const noexcept override {
    constexpr PatternMatch kStopped{std::unexpect, PatternMatchError::BacktrackLimit};
    if (automaton_) return run_automaton(text, budget);
    if (nfa_weight_ == 0) return budget.pay_scan(scan_steps(text.size())) ? search(text) : kStopped;
    std::uint64_t sixteenths = 0;
    if (__builtin_mul_overflow(text.size(), nfa_weight_, &sixteenths)) sixteenths = UINT64_MAX - 16;
    return budget.pay(1 + sixteenths / 16) ? search(text) : kStopped;
  }
  PatternMatch run_automaton(std::string_view text, BacktrackBudget& budget) const noexcept {
    if (!budget.pay_scan(1)) return std::unexpected(PatternMatchError::BacktrackLimit);  // the call
    BudgetMeter meter(budget);
    try {
      switch (automaton_->search(text, meter)) {
        case AutomatonAnswer::Match:
          return true;
        case AutomatonAnswer::NoMatch:
          return false;
        case AutomatonAnswer::Stopped:
          return std::unexpected(PatternMatchError::BacktrackLimit);
        case AutomatonAnswer::NotUtf8:
          break;
      }
    } catch (...) {  // no memory for its states
    }
    return std::unexpected(PatternMatchError::Failure);
  }

  RE2 re_;
  std::shared_ptr<const CodePointAutomaton> automaton_;  // charged matches of a marked pattern
  std::uint64_t nfa_weight_ = 0;  // a marked pattern without one: charged as the NFA
};

std::int64_t memory_budget(const LinearEngineLimits& limits) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t size = std::min(limits.size_limit, kMax / 2);
  std::uint64_t dfa = std::min(limits.dfa_size_limit, kMax / 2);
  return static_cast<std::int64_t>(std::min(size + size / 2, size + dfa));
}

// A budget that leaves the DFA about `kThrashingDfaMemory` beside a program
// of `instructions`: RE2 compiles the program within two thirds of the
// budget, at most a quarter of that in instructions of 8 bytes, and leaves
// the DFA what the program (and 2 bytes an instruction of list heads) does
// not take of those two thirds. The 4 KiB stand for the program's fixed
// part.
std::int64_t thrashing_budget(std::int64_t instructions) {
  std::int64_t program = 4096 + 10 * instructions;
  std::int64_t dfa = std::max(kThrashingDfaMemory, 24 * instructions);
  return (program + dfa) / 2 * 3;
}

RE2::Options options_of(std::int64_t budget) {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_log_errors(false);
  options.set_never_capture(true);
  options.set_case_sensitive(true);
  options.set_dot_nl(false);
  options.set_max_mem(budget);
  return options;
}

}  // namespace

std::expected<SharedPattern, EngineRefusal> compile_on_linear_engine(std::string_view engine_text,
                                                                     const LinearEngineLimits& limits) {
  std::int64_t budget = memory_budget(limits);
  auto pattern = std::make_shared<LinearPattern>(engine_text, options_of(budget));
  switch (pattern->re().error_code()) {
    case RE2::NoError:
      if (!limits.automaton_may_thrash) return pattern;
      // Compiled once within the settings' limits, so that a refusal is
      // theirs; again with a smaller cache where they give it more.
      if (std::int64_t smaller = thrashing_budget(pattern->re().ProgramSize()); smaller < budget) {
        auto small = std::make_shared<LinearPattern>(engine_text, options_of(smaller));
        if (small->re().ok()) pattern = std::move(small);
      }
      pattern->mark_thrashing(limits.automaton);
      return pattern;
    case RE2::ErrorRepeatSize:
    case RE2::ErrorPatternTooLarge:
      return std::unexpected(EngineRefusal::Capacity);
    case RE2::ErrorBadPerlOp:
      return std::unexpected(EngineRefusal::Unsupported);
    default:
      return std::unexpected(EngineRefusal::Syntax);
  }
}

}  // namespace varnitel
