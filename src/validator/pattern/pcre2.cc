// The backtracking engine: PCRE2.
//
// PCRE2 runs what RE2 cannot: look-around, back-references, and repeat
// counts or programs beyond RE2's limits. Backtracking can take time
// exponential in the text, so every match is bounded three ways:
//   - the match limit (`backtrack_limit`, 1,000,000 by default) caps the
//     steps, ending with PCRE2_ERROR_MATCHLIMIT;
//   - the depth limit caps nested backtracking points at the same count;
//   - the heap limit (`kBacktrackHeapLimit`, 64 MiB) caps the memory of the
//     backtracking frames, ending with PCRE2_ERROR_HEAPLIMIT.
// The first maps to `PatternMatchError::BacktrackLimit`, the other two to
// `StackLimit`. No JIT: it does not count the steps back through a
// repeated character (`^\S+@\S+\.\S{2,20}$` backs through a 400 KB
// "a@a@..." for 51 s within a limit of 20,016, where the interpreter stops
// at it), and the limits must bound the time.
//
// Compile settings: UTF (the text is UTF-8 and so must be every subject),
// DOLLAR_ENDONLY ("$" never matches before a final newline), newline LF,
// MATCH_UNSET_BACKREF (a reference to a group that has not matched matches
// the empty string, as in ECMA-262), NEVER_UCP (\b uses ASCII word
// characters, as in ECMA-262) and a parenthesis nesting limit above what a
// translated pattern can reach (the parser allows 250 levels and the
// translation adds at most one group per level); NO_START_OPTIMIZE where
// the translation says a look-ahead comes first, whose first character
// 10.42 takes for one the match consumes (`(?=a)b?a` found nothing in "a").
//
// The compiled code and its match context (which holds the limits) are
// read-only during a match and shared by every thread. Match data, which
// also keeps the backtracking frames between calls, is per thread; it is
// dropped after a match that hit a limit or searched a long subject, so a
// thread does not keep a large frame vector alive.
//
// Charged matches (a recorded value's `BacktrackBudget`). PCRE2 does not say
// how many steps a match took: its match limit is the only meter. A run
// given the limit l either answers, having taken at most l steps, or fails
// with PCRE2_ERROR_MATCHLIMIT, having taken exactly l. And for a pattern that
// is not anchored the count starts again at every start position (so says
// 10.42's documentation, and so it does: `(a|aa)*(?=c)` on 30 "a" and a "b"
// takes 14.1 million steps at its first position and fails at any limit
// below that), so l bounds one position, not the whole match: a value of n
// characters may take n + 1 times the per-value limit. The charge is the
// bound the limits give:
//   1. One run with a first limit that cheap matches stay under: 16 + 2 a
//      byte for an anchored pattern (PCRE2_INFO_ALLOPTIONS has ANCHORED:
//      one start position), 32 a start position otherwise. Look-around
//      patterns as descriptions write them mostly take a step a byte or
//      less anchored (`^(?!\s)(?!.*\s$).*$`: 1,005 on 1,000 bytes; a few
//      take 3, as `^((?!foo).)*$`, and need step 2) and under 20 a position
//      unanchored (`\w+(?=@)`: 19). Charged: the limit times the positions
//      the run may have started at, whatever it took. Those are the ones
//      PCRE2's start-of-match checks leave, read from the compiled code
//      (`StartPositions`: a first code unit, a start after a newline, a set
//      of first bytes, or every code point), up to the match's start or,
//      with no match, to the end of the subject. This is what a cheap match
//      costs the budget, hence small limits: `kInteractionBacktrackBudget` pays
//      for 150,000 anchored matches on 25-byte strings (each also costs an
//      engine call of 0.3 to 1 us). Most matches end here, in one call, as
//      without a budget.
//   2. A match over that limit starts again position by position, at those
//      same positions in order (PCRE2_ANCHORED at each, which answers as
//      PCRE2's own loop does: the first position that matches or reaches a
//      limit decides), with limits doubling from twice the first one
//      (anchored) or from 32 at each position. A run that reaches l took l,
//      the one that answers at most twice what it took, so a position is
//      charged under 4 times its steps, and every step charged was taken
//      or bounded.
// No limit exceeds the per-value limit (reaching it answers as without a
// budget) nor what is left of the budget (reaching that stops the match and
// spends the budget). So the matches charged to one budget take at most its
// steps, whatever their number: at the 25 to 100 million steps a second
// measured here (loaded or quiet machine), 0.1 to 0.4 s for
// `kInteractionBacktrackBudget`.
//
// With RE2 behind it (a pattern whose automaton may thrash, engine.cc),
// every match, charged or not, is the first step alone: a run under the
// first limit, charged as above (lowered to what the budget can pay, or
// not run at all where it pays for none), and where it reaches a limit
// (or the depth or heap limit) RE2 decides, charged as its own matches
// are (re2.cc: a charged one runs the translation's automaton, which pays
// as it goes). The patterns that take this way need backtracking for
// nothing, so a few steps a byte or a start position find their answer,
// and where they do not, linear time is the better bound than position by
// position; and a budget short of backtracking steps leaves them to it
// instead of stopping them.
//
// Tested by tests/cpp/validator/pattern/validator_pattern_engine_test.cc.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>  // std::copy, std::min
#include <array>      // std::array
#include <cstdint>    // std::uint32_t, std::uint64_t
#include <limits>     // std::numeric_limits
#include <memory>     // std::unique_ptr

#include "validator/pattern/engine.h"

namespace varnitel {

namespace {

constexpr std::uint32_t kParensNestLimit = 1000;
// Subjects longer than this do not leave their frames in the thread's match
// data.
constexpr std::size_t kKeepMatchDataBelow = 16 * 1024;
// The first limits of a charged match (see above).
constexpr std::uint64_t kAnchoredFirstLimit = 16;
constexpr std::uint64_t kAnchoredFirstLimitPerByte = 2;
constexpr std::uint64_t kPositionFirstLimit = 32;

struct CodeDeleter {
  void operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const noexcept { pcre2_match_context_free(context); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const noexcept { pcre2_compile_context_free(context); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};

using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// The calling thread's match data; created on first use.
MatchData& thread_match_data() {
  thread_local MatchData data;
  return data;
}

// The calling thread's match context for charged matches, whose limits
// change from run to run; created on first use.
pcre2_match_context* thread_charged_context() {
  thread_local std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(pcre2_match_context_create(nullptr));
  return context.get();
}

// The limits of a match besides its steps, set in one place for charged and
// uncharged matches alike: the depth limit at the per-value step count and
// the heap limit.
void set_frame_limits(pcre2_match_context* context, std::uint32_t steps) noexcept {
  pcre2_set_depth_limit(context, steps);
  pcre2_set_heap_limit(context, static_cast<std::uint32_t>(kBacktrackHeapLimit / 1024));
}

// Where PCRE2's own search may start a match: what its start-of-match
// checks leave of the code points of a subject (and its end). Read from the
// compiled code, so a charged match tries and is charged for those alone.
class StartPositions {
 public:
  explicit StartPositions(const pcre2_code* code) noexcept {
    std::uint32_t options = 0, type = 0;
    pcre2_pattern_info(code, PCRE2_INFO_ALLOPTIONS, &options);
    pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODETYPE, &type);
    const std::uint8_t* bytes = nullptr;
    pcre2_pattern_info(code, PCRE2_INFO_FIRSTBITMAP, &bytes);
    if (options & PCRE2_ANCHORED) {
      kind_ = Kind::Anchored;
    } else if (type == 1) {
      kind_ = Kind::Unit;
      std::uint32_t unit = 0;
      pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODEUNIT, &unit);
      unit_ = static_cast<unsigned char>(unit);
    } else if (type == 2) {
      kind_ = Kind::Line;
    } else if (bytes != nullptr) {
      kind_ = Kind::Set;
      std::copy(bytes, bytes + bytes_.size(), bytes_.begin());
    }
  }

  bool anchored() const noexcept { return kind_ == Kind::Anchored; }
  /// Whether a match may start at byte `i` (at most the text's size).
  bool may_start_at(std::string_view text, std::size_t i) const noexcept {
    if (kind_ == Kind::Anchored) return i == 0;
    if (i == text.size()) return true;
    auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) return false;  // inside a code point
    switch (kind_) {
      case Kind::Unit:
        return byte == unit_;
      case Kind::Line:
        return i == 0 || text[i - 1] == '\n';
      case Kind::Set:
        return (bytes_[byte / 8] >> (byte % 8)) & 1;
      default:
        return true;
    }
  }
  /// The positions up to byte `last` (included) where a match may start.
  std::uint64_t count(std::string_view text, std::size_t last) const noexcept {
    if (kind_ == Kind::Anchored) return 1;
    std::uint64_t count = 0;
    for (std::size_t i = 0; i <= last; ++i) count += may_start_at(text, i);
    return count;
  }

 private:
  // Anchored: only at the start; Unit: at one first byte; Line: at the
  // start and after a newline; Set: at a set of first bytes; Any: at every
  // code point.
  enum class Kind : std::uint8_t { Anchored, Unit, Line, Set, Any };
  Kind kind_ = Kind::Any;
  unsigned char unit_ = 0;
  std::array<std::uint8_t, 32> bytes_{};
};

PatternMatch answer_of(int rc) noexcept {
  if (rc >= 0) return true;
  switch (rc) {
    case PCRE2_ERROR_NOMATCH:
      return false;
    case PCRE2_ERROR_MATCHLIMIT:
      return std::unexpected(PatternMatchError::BacktrackLimit);
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
      return std::unexpected(PatternMatchError::StackLimit);
    default:
      return std::unexpected(PatternMatchError::Failure);
  }
}

bool is_limit(int rc) noexcept {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT;
}

class BacktrackingPattern final : public CompiledPattern {
 public:
  BacktrackingPattern(std::unique_ptr<pcre2_code, CodeDeleter> code,
                      std::unique_ptr<pcre2_match_context, MatchContextDeleter> context, std::uint32_t limit,
                      SharedPattern linear)
      : code_(std::move(code)),
        context_(std::move(context)),
        limit_(limit),
        starts_(code_.get()),
        linear_(std::move(linear)) {}

  PatternMatch search(std::string_view text) const noexcept override {
    if (linear_) return first_then_linear(text, nullptr);
    MatchData* data = match_data();
    if (data == nullptr) return std::unexpected(PatternMatchError::Failure);
    int rc = run(*data, context_.get(), text, 0, 0);
    release(*data, text, rc);
    return answer_of(rc);
  }
  RegexEngineKind engine() const noexcept override {
    return linear_ ? RegexEngineKind::BacktrackingFirst : RegexEngineKind::Backtracking;
  }

 private:
  PatternMatch search_charged(std::string_view text, BacktrackBudget& budget) const noexcept override {
    if (linear_) return first_then_linear(text, &budget);
    MatchData* data = match_data();
    pcre2_match_context* context = thread_charged_context();
    if (data == nullptr || context == nullptr) return std::unexpected(PatternMatchError::Failure);
    set_frame_limits(context, limit_);
    bool again = false;
    int rc = charged_run(*data, context, text, budget, again);
    release(*data, text, again ? PCRE2_ERROR_MATCHLIMIT : rc);
    return answer_of(rc);
  }

  // The first step, charged to `budget` when there is one, then RE2 where
  // it reaches a limit or the budget pays for no run of it (RE2, charged,
  // runs its automaton, which pays for its own work).
  PatternMatch first_then_linear(std::string_view text, BacktrackBudget* budget) const noexcept {
    MatchData* data = match_data();
    pcre2_match_context* context = thread_charged_context();
    if (data == nullptr || context == nullptr) return std::unexpected(PatternMatchError::Failure);
    set_frame_limits(context, limit_);
    FirstRun first = first_run(*data, context, text, budget, true);
    release(*data, text, first.rc);
    if (!is_limit(first.rc)) return answer_of(first.rc);
    return linear_->search(text, budget);
  }

  struct FirstRun {
    int rc;               // PCRE2's return code
    std::uint64_t limit;  // the limit it ran under
    bool limited;         // below the first limit, for want of budget
    bool stopped() const noexcept { return limited && rc == PCRE2_ERROR_MATCHLIMIT; }
  };

  // A run under the first limit (see the top of the file), charged to
  // `budget` when there is one. A limit the budget lowered and the run
  // reached, or a budget that pays for no run, stops the match, unless
  // `behind` (RE2 decides it then).
  FirstRun first_run(MatchData& data, pcre2_match_context* context, std::string_view text,
                     BacktrackBudget* budget, bool behind) const noexcept {
    const FirstRun none{PCRE2_ERROR_MATCHLIMIT, 0, true};
    if (budget != nullptr && budget->spent()) {  // not even the positions counted
      if (!behind) budget->stop();
      return none;
    }
    std::uint64_t positions = starts_.count(text, text.size());
    std::uint64_t first = std::min<std::uint64_t>(
        starts_.anchored() ? kAnchoredFirstLimit + kAnchoredFirstLimitPerByte * text.size() : kPositionFirstLimit,
        limit_);
    std::uint64_t limit = budget == nullptr ? first : std::min(first, budget->remaining() / positions);
    if (limit == 0) {
      if (!behind) budget->stop();
      return none;
    }
    pcre2_set_match_limit(context, static_cast<std::uint32_t>(limit));
    FirstRun result{run(data, context, text, 0, 0), limit, limit < first};
    if (budget == nullptr) return result;
    if (result.rc >= 0) positions = starts_.count(text, pcre2_get_ovector_pointer(data.get())[0]);
    budget->charge(limit * positions);
    if (result.stopped() && !behind) budget->stop();
    return result;
  }

  // The two steps of a charged match (see the top of the file): PCRE2's
  // return code; `again` is set when the second step ran (after a limit).
  int charged_run(MatchData& data, pcre2_match_context* context, std::string_view text, BacktrackBudget& budget,
                  bool& again) const noexcept {
    const bool anchored = starts_.anchored();
    FirstRun first = first_run(data, context, text, &budget, false);
    if (first.rc != PCRE2_ERROR_MATCHLIMIT || first.limited || first.limit == limit_) return first.rc;
    int rc = first.rc;
    std::uint64_t limit = first.limit;

    // The first run checked the subject's UTF-8; the runs from here on
    // start at code points.
    constexpr std::uint32_t kOptions = PCRE2_ANCHORED | PCRE2_NO_UTF_CHECK;
    again = true;
    for (std::size_t start = 0; start <= text.size(); ++start) {
      if (!starts_.may_start_at(text, start)) continue;
      for (std::uint64_t probe = anchored ? 2 * limit : kPositionFirstLimit;; probe *= 2) {
        limit = std::min({probe, std::uint64_t{limit_}, budget.remaining()});
        if (limit == 0) {
          budget.stop();
          return PCRE2_ERROR_MATCHLIMIT;
        }
        pcre2_set_match_limit(context, static_cast<std::uint32_t>(limit));
        rc = run(data, context, text, start, kOptions);
        budget.charge(limit);
        if (rc != PCRE2_ERROR_MATCHLIMIT) break;
        if (limit == limit_) return rc;
        if (budget.spent()) {
          budget.stop();
          return rc;
        }
      }
      if (rc != PCRE2_ERROR_NOMATCH || anchored) return rc;
    }
    return PCRE2_ERROR_NOMATCH;
  }

  static MatchData* match_data() noexcept {
    MatchData& data = thread_match_data();
    if (!data) data.reset(pcre2_match_data_create(1, nullptr));
    return data ? &data : nullptr;
  }
  // Drops the frames of a long subject or of a run that hit a limit.
  static void release(MatchData& data, std::string_view text, int rc) noexcept {
    if (text.size() >= kKeepMatchDataBelow || (rc < 0 && rc != PCRE2_ERROR_NOMATCH)) data.reset();
  }
  int run(MatchData& data, pcre2_match_context* context, std::string_view text, std::size_t start,
          std::uint32_t options) const noexcept {
    return pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, options,
                       data.get(), context);
  }

  std::unique_ptr<pcre2_code, CodeDeleter> code_;
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context_;
  std::uint32_t limit_;  // steps per start position: the per-value limit
  StartPositions starts_;
  SharedPattern linear_;  // RE2 behind the first step, or none
};

EngineRefusal refusal_of(int error) {
  switch (error) {
    case PCRE2_ERROR_QUANTIFIER_TOO_BIG:
    case PCRE2_ERROR_PATTERN_TOO_LARGE:
    case PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP:
    case PCRE2_ERROR_HEAP_FAILED:
    case PCRE2_ERROR_TOO_MANY_CAPTURES:
    case PCRE2_ERROR_LOOKBEHIND_TOO_LONG:
    case PCRE2_ERROR_LOOKBEHIND_TOO_COMPLICATED:
      return EngineRefusal::Capacity;
    case PCRE2_ERROR_LOOKBEHIND_NOT_FIXED_LENGTH:
      return EngineRefusal::Unsupported;
    default:
      return EngineRefusal::Syntax;
  }
}

}  // namespace

std::expected<SharedPattern, EngineRefusal> compile_on_backtracking_engine(std::string_view engine_text,
                                                                           const BacktrackingEngineLimits& limits,
                                                                           SharedPattern linear) {
  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> compile_context(pcre2_compile_context_create(nullptr));
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> match_context(pcre2_match_context_create(nullptr));
  if (!compile_context || !match_context) return std::unexpected(EngineRefusal::Capacity);
  pcre2_set_newline(compile_context.get(), PCRE2_NEWLINE_LF);
  pcre2_set_parens_nest_limit(compile_context.get(), kParensNestLimit);

  constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint32_t>::max();
  auto steps = static_cast<std::uint32_t>(std::min(limits.backtrack_limit, kMaxCount));
  pcre2_set_match_limit(match_context.get(), steps);
  set_frame_limits(match_context.get(), steps);

  int error = 0;
  PCRE2_SIZE offset = 0;
  std::uint32_t options =
      PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C;
  if (!limits.start_optimize) options |= PCRE2_NO_START_OPTIMIZE;
  std::unique_ptr<pcre2_code, CodeDeleter> code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(engine_text.data()),
                                                              engine_text.size(), options, &error, &offset,
                                                              compile_context.get()));
  if (!code) return std::unexpected(refusal_of(error));
  if (limits.size_limit) {
    std::size_t size = 0;
    if (pcre2_pattern_info(code.get(), PCRE2_INFO_SIZE, &size) != 0 || size > *limits.size_limit)
      return std::unexpected(EngineRefusal::Capacity);
  }
  return std::make_shared<const BacktrackingPattern>(std::move(code), std::move(match_context), steps,
                                                     std::move(linear));
}

}  // namespace varnitel
