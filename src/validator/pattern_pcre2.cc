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
// `StackLimit`. No JIT: its stack and step counting differ from the
// interpreter's and the patterns that reach PCRE2 are few.
//
// Compile settings: UTF (the text is UTF-8 and so must be every subject),
// DOLLAR_ENDONLY ("$" never matches before a final newline), newline LF,
// MATCH_UNSET_BACKREF (a reference to a group that has not matched matches
// the empty string, as in ECMA-262), NEVER_UCP (\b uses ASCII word
// characters, as in ECMA-262) and a parenthesis nesting limit above what a
// translated pattern can reach (the parser allows 250 levels and the
// translation adds at most one group per level).
//
// The compiled code and its match context (which holds the limits) are
// read-only during a match and shared by every thread. Match data, which
// also keeps the backtracking frames between calls, is per thread; it is
// dropped after a match that hit a limit or searched a long subject, so a
// thread does not keep a large frame vector alive.
//
// Tested by tests/cpp/validator/validator_pattern_engine_test.cc.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>  // std::min
#include <cstdint>    // std::uint32_t
#include <limits>     // std::numeric_limits

#include "validator/pattern_engine.h"

namespace varnitel {

namespace {

constexpr std::uint32_t kParensNestLimit = 1000;
// Subjects longer than this do not leave their frames in the thread's match
// data.
constexpr std::size_t kKeepMatchDataBelow = 16 * 1024;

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

class BacktrackingPattern final : public CompiledPattern {
 public:
  BacktrackingPattern(std::unique_ptr<pcre2_code, CodeDeleter> code,
                      std::unique_ptr<pcre2_match_context, MatchContextDeleter> context)
      : code_(std::move(code)), context_(std::move(context)) {}

  PatternMatch search(std::string_view text) const noexcept override {
    MatchData& data = thread_match_data();
    if (!data) {
      data.reset(pcre2_match_data_create(1, nullptr));
      if (!data) return std::unexpected(PatternMatchError::Failure);
    }
    int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(),
                         context_.get());
    if (text.size() >= kKeepMatchDataBelow) data.reset();
    if (rc >= 0) return true;
    switch (rc) {
      case PCRE2_ERROR_NOMATCH:
        return false;
      case PCRE2_ERROR_MATCHLIMIT:
        data.reset();
        return std::unexpected(PatternMatchError::BacktrackLimit);
      case PCRE2_ERROR_DEPTHLIMIT:
      case PCRE2_ERROR_HEAPLIMIT:
        data.reset();
        return std::unexpected(PatternMatchError::StackLimit);
      default:
        data.reset();
        return std::unexpected(PatternMatchError::Failure);
    }
  }
  RegexEngineKind engine() const noexcept override { return RegexEngineKind::Backtracking; }

 private:
  std::unique_ptr<pcre2_code, CodeDeleter> code_;
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context_;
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
                                                                           const BacktrackingEngineLimits& limits) {
  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> compile_context(pcre2_compile_context_create(nullptr));
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> match_context(pcre2_match_context_create(nullptr));
  if (!compile_context || !match_context) return std::unexpected(EngineRefusal::Capacity);
  pcre2_set_newline(compile_context.get(), PCRE2_NEWLINE_LF);
  pcre2_set_parens_nest_limit(compile_context.get(), kParensNestLimit);

  constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint32_t>::max();
  auto steps = static_cast<std::uint32_t>(std::min(limits.backtrack_limit, kMaxCount));
  pcre2_set_match_limit(match_context.get(), steps);
  pcre2_set_depth_limit(match_context.get(), steps);
  pcre2_set_heap_limit(match_context.get(), static_cast<std::uint32_t>(kBacktrackHeapLimit / 1024));

  int error = 0;
  PCRE2_SIZE offset = 0;
  constexpr std::uint32_t kOptions =
      PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C;
  std::unique_ptr<pcre2_code, CodeDeleter> code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(engine_text.data()),
                                                              engine_text.size(), kOptions, &error, &offset,
                                                              compile_context.get()));
  if (!code) return std::unexpected(refusal_of(error));
  if (limits.size_limit) {
    std::size_t size = 0;
    if (pcre2_pattern_info(code.get(), PCRE2_INFO_SIZE, &size) != 0 || size > *limits.size_limit)
      return std::unexpected(EngineRefusal::Capacity);
  }
  return std::make_shared<const BacktrackingPattern>(std::move(code), std::move(match_context));
}

}  // namespace varnitel
