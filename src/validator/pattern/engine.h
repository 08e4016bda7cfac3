#pragma once
// The two regular-expression engines behind "pattern", "patternProperties",
// "additionalProperties" and the fixed patterns of the meta-schema checks:
// the settings a compilation chooses, compiled patterns shared by reference
// counting, and the outcomes of a match.
//
// RE2 (linear time) runs every pattern that needs no backtracking. PCRE2
// (backtracking, with a step limit) runs patterns with look-around or
// back-references, and, unless the settings ask for the linear engine only,
// the patterns RE2 refuses for capacity (a repeat count over 1000, a program
// over its size budget) and, first, those whose automaton may thrash, with
// RE2 deciding where PCRE2 reaches a limit (or, for a match charged to a
// budget, the translation's automaton that counts its work). Both read the
// one text `translate_ecma_regex` writes. Neither engine's header is
// visible from here.
//
/// SharedPattern p = compile_ecma_pattern("^\\d+(?=px)");
/// if (p && p->is_match("12px")) ...

#include <cstdint>      // std::uint64_t, std::uint8_t
#include <expected>     // std::expected
#include <memory>       // std::shared_ptr
#include <optional>     // std::optional
#include <string_view>  // std::string_view
#include <variant>      // std::variant

namespace varnitel {

class CodePointAutomaton;  // regex_dialect/automaton.h
class Json;

/// The regular-expression settings of one compilation.
struct PatternEngine {
  /// Backtracking available: RE2 where it can, PCRE2 where it must, and
  /// PCRE2 first where RE2's automaton may thrash.
  struct Backtracking {
    /// Steps one PCRE2 match may take (its match limit); 1,000,000 when
    /// absent, which a hostile pattern uses up in about 10 ms. Counts above
    /// 2^32 - 1 are clamped to it (over a minute of matching).
    std::optional<std::uint64_t> backtrack_limit{};
    /// Program bytes: RE2's program budget, and the largest compiled PCRE2
    /// pattern; 10 MiB for RE2 and PCRE2's own limit when absent.
    std::optional<std::uint64_t> size_limit{};
    /// RE2's lazy-DFA cache budget; 2 MiB when absent. An automaton that
    /// may thrash gets about 1 MiB at most.
    std::optional<std::uint64_t> dfa_size_limit{};
  };
  /// RE2 only: look-around, back-references and patterns over RE2's limits
  /// do not compile.
  struct Linear {
    std::optional<std::uint64_t> size_limit{};      // 10 MiB when absent
    std::optional<std::uint64_t> dfa_size_limit{};  // 2 MiB when absent
  };

  std::variant<Backtracking, Linear> choice = Backtracking{};

  bool is_linear() const noexcept { return std::holds_alternative<Linear>(choice); }
};

inline constexpr std::uint64_t kDefaultBacktrackLimit = 1'000'000;
inline constexpr std::uint64_t kDefaultRegexSizeLimit = 10 * 1024 * 1024;
inline constexpr std::uint64_t kDefaultRegexDfaSizeLimit = 2 * 1024 * 1024;
/// PCRE2's heap for backtracking frames, per match. A match that needs more
/// ends with `PatternMatchError::StackLimit`.
inline constexpr std::uint64_t kBacktrackHeapLimit = 64 * 1024 * 1024;
/// The steps the costly work of one recorded interaction's pattern checks
/// shares (every parameter value and body of its request, and its response
/// body): backtracking, and the states an automaton builds; ten values at
/// the per-value limit, about 0.1 s of matching on a quiet machine and
/// 0.4 s on a loaded one.
inline constexpr std::uint64_t kInteractionBacktrackBudget = 10 * kDefaultBacktrackLimit;

/// The subject bytes a step pays for where a check reads its subject once
/// (a literal pattern, the lazy automaton): some 1 to 5 ns a byte, where a
/// backtracking step takes 10 to 40.
inline constexpr std::uint64_t kScanBytesPerStep = 4;

/// The steps charged for one check that reads `bytes` of its subject once:
/// one for the call and one per `kScanBytesPerStep` bytes.
constexpr std::uint64_t scan_steps(std::uint64_t bytes) noexcept { return 1 + bytes / kScanBytesPerStep; }

/// The scan steps each recorded value may take before its allowance is
/// raised by its size (`BacktrackBudget::begin_value`).
inline constexpr std::uint64_t kValueScanSteps = std::uint64_t{1} << 20;

/// The steps of the pattern checks that many values share (a recorded
/// interaction), in two parts. Scans (a literal pattern's comparison, an
/// automaton reading through states it has: work that grows with the
/// subject alone) are paid from the current value's allowance, which, like
/// the work budget of a run (validator/context.h), starts at
/// `kValueScanSteps` and, once spent, is raised once by the schema's size
/// times the scan steps of the value's strings and member names: every
/// place of the schema may scan every string once, so such work always
/// gets its answer. The rest (backtracking, charged an upper bound of the
/// steps it took, pattern/pcre2.cc says how; the states an automaton
/// builds, pattern/re2.cc) and scans past the allowance are paid from the
/// interaction's steps. A check neither can pay for gets no answer
/// (`PatternMatchError::BacktrackLimit`), spends the interaction's steps
/// and counts as a stop; every later check of the same value is stopped
/// alike, without running (the value counts nothing anyway), and so is
/// every later check of the interaction that needs its steps. Used by one
/// thread.
class BacktrackBudget {
 public:
  explicit BacktrackBudget(std::uint64_t steps = kInteractionBacktrackBudget,
                           std::uint64_t value_scan_steps = kValueScanSteps) noexcept
      : remaining_(steps), scan_(value_scan_steps), first_scan_(value_scan_steps) {}

  /// A value's checks start: an allowance of its own, raised from
  /// `value`'s strings (borrowed until the next value) and `schema_size`
  /// (Validator::size), and no stop yet.
  void begin_value(const Json* value, std::uint64_t schema_size) noexcept {
    scan_ = first_scan_;
    value_ = value;
    schema_size_ = schema_size;
    raised_ = false;
    stopped_ = false;
  }

  /// The interaction's steps left.
  std::uint64_t remaining() const noexcept { return remaining_; }
  /// What is left of the value's allowance (before a raise not yet made).
  std::uint64_t scan_remaining() const noexcept { return scan_; }
  /// No interaction steps left, or a check of this value was stopped: a
  /// backtracking run cannot start.
  bool spent() const noexcept { return remaining_ == 0 || stopped_; }
  /// The checks left without an answer for want of steps so far: a value
  /// whose checks were stopped was not fully evaluated.
  std::uint64_t stops() const noexcept { return stops_; }
  /// Takes `steps` off the interaction's, down to nothing (steps that were
  /// taken).
  void charge(std::uint64_t steps) noexcept {
    remaining_ -= steps < remaining_ ? steps : remaining_;
    if (remaining_ <= watch_at_) [[unlikely]]
      passed_watch();
  }
  /// Takes `steps` off the interaction's when what is left pays for them
  /// all; otherwise stops the check (false).
  bool pay(std::uint64_t steps) noexcept {
    if (steps > remaining_ || stopped_) {
      stop();
      return false;
    }
    remaining_ -= steps;
    if (remaining_ <= watch_at_) [[unlikely]]
      passed_watch();
    return true;
  }
  /// Pays for a scan: from the value's allowance, raised once when short,
  /// and past it from the interaction's steps; otherwise stops the check.
  bool pay_scan(std::uint64_t steps) noexcept {
    if (steps <= scan_ && !stopped_) [[likely]] {
      scan_ -= steps;
      return true;
    }
    return pay_scan_slowly(steps);
  }
  /// A check goes without an answer for want of steps: the interaction's
  /// steps are spent, and the value's later checks stop.
  void stop() noexcept {
    remaining_ = 0;
    stopped_ = true;
    ++stops_;
    if (watch_flag_ != nullptr) passed_watch();
  }

  /// Sets `*flag` once no more than `at` of the interaction's steps are
  /// left, or a check is stopped (what a recorder that must undo a stopped
  /// value watches, as it watches the memo's wake); `spend`: every later
  /// check then stops, so a second run of the same checks ends its costly
  /// part there.
  void watch(bool* flag, std::uint64_t at, bool spend = false) noexcept {
    watch_flag_ = flag;
    watch_at_ = at;
    spend_at_watch_ = spend;
  }

 private:
  void passed_watch() noexcept {
    if (watch_flag_ == nullptr) return;
    *watch_flag_ = true;
    watch_flag_ = nullptr;
    watch_at_ = 0;
    if (spend_at_watch_) {
      remaining_ = 0;
      scan_ = 0;
      stopped_ = true;
    }
  }
  bool pay_scan_slowly(std::uint64_t steps) noexcept;

  std::uint64_t remaining_;
  std::uint64_t scan_;
  std::uint64_t first_scan_;
  const Json* value_ = nullptr;
  std::uint64_t schema_size_ = 0;
  bool raised_ = false;
  bool stopped_ = false;
  std::uint64_t stops_ = 0;
  std::uint64_t watch_at_ = 0;
  bool* watch_flag_ = nullptr;
  bool spend_at_watch_ = false;
};

/// Why a match gave no answer.
enum class PatternMatchError : std::uint8_t {
  BacktrackLimit,  // engine error: the step limit was reached, or the budget
  StackLimit,      // engine error: the backtracking depth or heap limit was reached
  Failure,         // a fault inside the engine (a subject that is not UTF-8, no memory)
};

/// The engine errors' texts: "Max limit for backtracking count exceeded",
/// "Max stack size exceeded for backtracking"; "Regex engine failure" for
/// `Failure`, which has no text of the engine's.
std::string_view pattern_match_error_text(PatternMatchError error) noexcept;

/// Whether the error is the backtracking engine's own error value (a limit),
/// as opposed to a failure.
constexpr bool is_engine_error(PatternMatchError error) noexcept { return error != PatternMatchError::Failure; }

/// Matched (true), not matched (false), or no answer.
using PatternMatch = std::expected<bool, PatternMatchError>;

/// Whether `budget`, when there is one, pays for a check that reads `bytes`
/// of its subject once (a literal pattern); when it cannot, the check is
/// stopped and answers `PatternMatchError::BacktrackLimit`.
inline bool pay_scan(BacktrackBudget* budget, std::uint64_t bytes) noexcept {
  return budget == nullptr || budget->pay_scan(scan_steps(bytes));
}

enum class RegexEngineKind : std::uint8_t {
  Linear,
  Backtracking,
  BacktrackingFirst,  // PCRE2 under a first limit, RE2 where it reaches one
};

/// A compiled pattern: immutable, shared by reference counting between the
/// pattern cache and every validator that uses the same pattern text, and
/// matched from any number of threads at once (each engine keeps a match's
/// scratch space per thread or per call). Not copyable: holders share it.
class CompiledPattern {
 public:
  CompiledPattern(const CompiledPattern&) = delete;
  CompiledPattern& operator=(const CompiledPattern&) = delete;
  virtual ~CompiledPattern() = default;

  /// Searches for a match anywhere in `text` (UTF-8); the pattern is not
  /// anchored implicitly.
  virtual PatternMatch search(std::string_view text) const noexcept = 0;
  /// `search` charged to `budget` when there is one (a recorded value's
  /// budget); without one, the per-value limit alone bounds the match.
  PatternMatch search(std::string_view text, BacktrackBudget* budget) const noexcept {
    return budget == nullptr ? search(text) : search_charged(text, *budget);
  }
  /// `search`, with every error counted as no match.
  bool is_match(std::string_view text, BacktrackBudget* budget = nullptr) const noexcept {
    auto found = search(text, budget);
    return found && *found;
  }
  /// The engine that runs this pattern.
  virtual RegexEngineKind engine() const noexcept = 0;

 protected:
  CompiledPattern() = default;
  /// The charged search.
  virtual PatternMatch search_charged(std::string_view text, BacktrackBudget& budget) const noexcept = 0;
};

using SharedPattern = std::shared_ptr<const CompiledPattern>;

/// Why an engine refused a text.
enum class EngineRefusal : std::uint8_t {
  Capacity,     // over a limit: repeat count, program size, nesting
  Unsupported,  // a construct the engine lacks (look-around, back-references on RE2)
  Syntax,       // any other error of the engine's own parser
};

/// Limits of one RE2 compilation.
struct LinearEngineLimits {
  std::uint64_t size_limit = kDefaultRegexSizeLimit;
  std::uint64_t dfa_size_limit = kDefaultRegexDfaSizeLimit;
  /// The translation's `automaton_may_thrash`: the automaton's caches are
  /// kept small, so that RE2 soon takes its NFA where they would thrash;
  /// a charged match runs `automaton` instead, paying for its work as it
  /// goes, or, without one, is charged what the NFA may cost.
  bool automaton_may_thrash = false;
  std::shared_ptr<const CodePointAutomaton> automaton;
};

/// Limits of one PCRE2 compilation.
struct BacktrackingEngineLimits {
  std::uint64_t backtrack_limit = kDefaultBacktrackLimit;
  std::optional<std::uint64_t> size_limit;
  /// PCRE2's start-of-match optimisations (a first code unit, a required
  /// one, a least length); off for the translation's `leading_look_ahead`.
  bool start_optimize = true;
};

/// Compiles an engine text (the output of `translate_ecma_regex`) on RE2.
std::expected<SharedPattern, EngineRefusal> compile_on_linear_engine(std::string_view engine_text,
                                                                     const LinearEngineLimits& limits);

/// Compiles an engine text on PCRE2: UTF, "$" only at the very end, LF as
/// the newline, unset back-references matching the empty string (as in
/// ECMA-262), the step limit from `backtrack_limit`, finite depth and heap
/// limits. With `linear`, the same pattern on RE2, a match is one PCRE2 run
/// under the first limit of a charged match (pattern/pcre2.cc), and `linear`
/// decides where that run reaches a limit.
std::expected<SharedPattern, EngineRefusal> compile_on_backtracking_engine(std::string_view engine_text,
                                                                           const BacktrackingEngineLimits& limits,
                                                                           SharedPattern linear = nullptr);

/// What the engine choice reads of a translation (`EcmaTranslation`).
struct TranslatedPattern {
  std::string_view text;               // `engine_text`
  std::string_view backtracking_text;  // the compact form, or empty
  bool needs_backtracking = false;
  bool automaton_may_thrash = false;
  std::shared_ptr<const CodePointAutomaton> automaton;  // `automaton`, when there is one
  bool leading_look_ahead = false;
};

/// The engine choice for a translated pattern: under `Linear`, RE2 or
/// nothing; under `Backtracking`, for a pattern without look-around and
/// back-references, RE2 unless it refuses it for capacity, and PCRE2 first
/// with RE2 behind it (`compile_on_backtracking_engine`) when the automaton
/// may thrash; PCRE2 otherwise, with the compact form when PCRE2 refuses the
/// engine text for capacity. Empty when the chosen engines refuse the text.
SharedPattern compile_translated_pattern(const TranslatedPattern& pattern, const PatternEngine& engine);

/// Translates (in `RegexSyntax::Lenient`, as the keywords read patterns) and
/// compiles one ECMA-262 pattern, with no cache: for fixed patterns compiled
/// once per process (the meta-schema checks). Empty when the pattern is
/// invalid or refused.
SharedPattern compile_ecma_pattern(std::string_view pattern, const PatternEngine& engine = {});

}  // namespace varnitel
