#pragma once
// A lazily built automaton over code points for patterns that need no
// backtracking, whose runs count their work and pay for it as they go.
//
// RE2 runs such patterns in linear time but says nothing of the work a
// match did, and where its automaton thrashes it falls back to its NFA at
// some 0.2 to 1 s a MiB, which no caller can stop. This automaton answers
// the same question (is there a match anywhere in the text) with the work
// measured: reading a code point through a state already built costs its
// bytes, building a state costs the program steps it took and the table it
// fills, and a run whose meter refuses a batch ends without an answer. The
// same text always takes the same work, so a caller can replay a run and
// stop at the same place.
//
/// auto automaton = CodePointAutomaton::build(parsed->root);
/// if (automaton && automaton->search("a@b.cd", meter) == AutomatonAnswer::Match) ...

#include <array>        // std::array
#include <cstdint>      // std::uint32_t, std::uint64_t, std::uint8_t
#include <memory>       // std::shared_ptr
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "regex_dialect/ast.h"
#include "regex_dialect/code_point_set.h"

namespace varnitel {

/// The instructions a program may hold; a pattern whose counted
/// repetitions write out more is not built (RE2 runs it).
inline constexpr std::uint32_t kAutomatonProgramLimit = 1 << 16;
/// The bytes of states a run keeps; a run that needs more starts afresh
/// from the state it is in, and pays again for what it rebuilds.
inline constexpr std::uint64_t kAutomatonCacheBytes = 1 << 20;

/// The work of a run since its last payment.
struct AutomatonWork {
  std::uint64_t bytes = 0;   // text read through states already built
  std::uint64_t visits = 0;  // program instructions visited to build states
};

/// Pays for a run's work, a batch at a time (at most 64 KiB of text or
/// 4096 visits, and what is left at the end); false ends the run.
class AutomatonMeter {
 public:
  virtual bool pay(const AutomatonWork& work) noexcept = 0;

 protected:
  ~AutomatonMeter() = default;
};

enum class AutomatonAnswer : std::uint8_t {
  NoMatch,
  Match,
  Stopped,  // the meter refused a batch
  NotUtf8,  // the text is not UTF-8
};

class CodePointAutomaton {
 public:
  /// The program of a parsed pattern without look-around or
  /// back-references: ECMA-262's meaning of ^ and $ (the ends of the text),
  /// \b and \B (ASCII word characters); empty when it would pass
  /// `kAutomatonProgramLimit` (or its writing would visit sixteen times as
  /// many nodes) or the pattern has a construct it lacks.
  static std::shared_ptr<const CodePointAutomaton> build(const RegexNode& root);

  /// Whether the pattern matches anywhere in `text` (UTF-8). Each call
  /// starts with no state built (its scratch space is the thread's), so its
  /// work depends on the text alone. Safe from many threads at once.
  AutomatonAnswer search(std::string_view text, AutomatonMeter& meter) const;

  std::uint32_t program_size() const noexcept { return static_cast<std::uint32_t>(program_.size()); }

  enum class Op : std::uint8_t { Char, Split, Assert, Match };
  struct Inst {
    Op op = Op::Match;
    RegexLook look = RegexLook::Start;  // Assert: Start, End, WordBoundary or NotWordBoundary
    std::uint32_t out = 0;
    std::uint32_t out1 = 0;  // Split: the other way
    std::uint32_t set = 0;   // Char: index into sets_
  };

 private:
  friend class AutomatonBuilder;
  friend class AutomatonRun;
  CodePointAutomaton() = default;

  // The class (a run of code points that every set of the program and the
  // word-character test treat alike) of `c`.
  std::uint32_t class_of(char32_t c) const noexcept;
  bool set_holds(std::uint32_t set, std::uint32_t klass) const noexcept {
    std::uint64_t bit = std::uint64_t{set} * classes_ + klass;
    return (members_[bit / 64] >> (bit % 64)) & 1;
  }

  std::vector<Inst> program_;
  std::uint32_t start_ = 0;
  // The start may match only at the text's start (every way from it passes
  // "^" first), so no later position starts a match.
  bool anchored_ = false;
  std::vector<CodePointSet> sets_;
  std::vector<char32_t> bounds_;  // class k is [bounds_[k-1], bounds_[k]) (k = 0 starts at 0)
  std::uint32_t classes_ = 0;
  std::array<std::uint32_t, 128> ascii_class_{};  // the classes of U+0000..U+007F
  std::vector<std::uint64_t> members_;  // bit set * classes_ + class: the set holds the class
  std::vector<bool> word_class_;        // the class is of ASCII word characters
};

}  // namespace varnitel
