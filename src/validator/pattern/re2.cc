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
// Tested by tests/cpp/validator/pattern/validator_pattern_engine_test.cc.

#include <re2/re2.h>

#include <algorithm>  // std::min
#include <limits>     // std::numeric_limits

#include "validator/pattern/engine.h"

namespace varnitel {

namespace {

class LinearPattern final : public CompiledPattern {
 public:
  LinearPattern(std::string_view text, const RE2::Options& options)
      : re_(re2::StringPiece(text.data(), text.size()), options) {}

  const RE2& re() const noexcept { return re_; }

  PatternMatch search(std::string_view text) const noexcept override {
    try {
      return re_.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, nullptr, 0);
    } catch (...) {  // an allocation for the DFA caches
      return std::unexpected(PatternMatchError::Failure);
    }
  }
  RegexEngineKind engine() const noexcept override { return RegexEngineKind::Linear; }

 private:
  RE2 re_;
};

std::int64_t memory_budget(const LinearEngineLimits& limits) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t size = std::min(limits.size_limit, kMax / 2);
  std::uint64_t dfa = std::min(limits.dfa_size_limit, kMax / 2);
  return static_cast<std::int64_t>(std::min(size + size / 2, size + dfa));
}

}  // namespace

std::expected<SharedPattern, EngineRefusal> compile_on_linear_engine(std::string_view engine_text,
                                                                     const LinearEngineLimits& limits) {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_log_errors(false);
  options.set_never_capture(true);
  options.set_case_sensitive(true);
  options.set_dot_nl(false);
  options.set_max_mem(memory_budget(limits));
  auto pattern = std::make_shared<const LinearPattern>(engine_text, options);
  switch (pattern->re().error_code()) {
    case RE2::NoError:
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
