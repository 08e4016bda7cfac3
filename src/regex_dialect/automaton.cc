// The program of a CodePointAutomaton, written from a parsed pattern.
//
// Thompson's construction, back to front: each node is compiled with the
// instruction its match continues at, so a concatenation compiles its last
// term first and nothing is patched afterwards. Characters and classes are
// Char instructions over the program's sets (one set per distinct class,
// shared as the parser shares them, and one per distinct literal code
// point); alternations and repetitions are Splits, a counted repetition
// written out a copy a count ({2,4}: two copies, then two that may be
// skipped); ^, $, \b and \B are Asserts. Only whether a match exists is
// asked, so neither the order of a Split's ways nor laziness matters, and
// captures are plain groups.
//
// Code points fall into classes: the runs between the bounds of every set
// (and of the ASCII word characters, which \b reads), so a class is in a
// set or not as a whole, and a run keeps one transition per class. The
// program is at most `kAutomatonProgramLimit` instructions; counts that
// would write out more (`[ab]{1000}{1000}`) leave the pattern to RE2, and so
// do those whose writing would visit more than `kWrittenNodeLimit` nodes (a
// body that writes nothing is still visited a copy at a time:
// `(?:(?:(?:){1000}){1000}){1000}`).
//
// Tested by tests/cpp/regex_dialect/regex_dialect_automaton_test.cc.

#include <algorithm>      // std::sort, std::unique, std::upper_bound
#include <optional>       // std::optional
#include <unordered_map>  // std::unordered_map

#include "regex_dialect/automaton.h"
#include "support/utf8.h"

namespace varnitel {

namespace {

// Sets times classes past this many bits are not built (the membership
// table would pass 1 MiB).
constexpr std::uint64_t kMembershipBitLimit = std::uint64_t{1} << 23;

// The nodes the writing of a program may visit, copies included.
constexpr std::uint64_t kWrittenNodeLimit = std::uint64_t{16} * kAutomatonProgramLimit;

bool is_word_char(char32_t c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

class AutomatonBuilder {
 public:
  using Op = CodePointAutomaton::Op;
  using Inst = CodePointAutomaton::Inst;

  explicit AutomatonBuilder(CodePointAutomaton& automaton) : a_(automaton) {}

  bool build(const RegexNode& root) {
    auto match = emit({Op::Match});
    auto start = compile(root, *match);
    if (!start) return false;
    a_.start_ = *start;
    a_.anchored_ = starts_with_caret();
    return make_classes();
  }

 private:
  std::optional<std::uint32_t> emit(Inst inst) {
    if (a_.program_.size() >= kAutomatonProgramLimit) return std::nullopt;
    a_.program_.push_back(inst);
    return static_cast<std::uint32_t>(a_.program_.size() - 1);
  }
  std::optional<std::uint32_t> emit_char(std::uint32_t set, std::uint32_t next) {
    return emit({Op::Char, RegexLook::Start, next, 0, set});
  }
  std::optional<std::uint32_t> emit_split(std::uint32_t out, std::uint32_t out1) {
    return emit({Op::Split, RegexLook::Start, out, out1, 0});
  }

  std::uint32_t set_of(const CodePointSet& set) {
    auto [at, added] = shared_sets_.try_emplace(set.storage(), 0);
    if (added) {
      at->second = static_cast<std::uint32_t>(a_.sets_.size());
      a_.sets_.push_back(set);
    }
    return at->second;
  }
  std::uint32_t set_of(char32_t c) {
    auto [at, added] = points_.try_emplace(c, 0);
    if (added) {
      at->second = static_cast<std::uint32_t>(a_.sets_.size());
      a_.sets_.push_back(CodePointSet{{c, c}});
    }
    return at->second;
  }

  // The entry of `node`'s instructions, whose match goes on at `next`.
  std::optional<std::uint32_t> compile(const RegexNode& node, std::uint32_t next) {
    if (++written_nodes_ > kWrittenNodeLimit) return std::nullopt;
    switch (node.kind) {
      case RegexNodeKind::Empty:
        return next;
      case RegexNodeKind::Literal: {
        std::vector<char32_t> points;
        for (std::size_t at = 0; at < node.text.size();) points.push_back(utf8_next(node.text, at));
        std::optional<std::uint32_t> entry = next;
        for (auto c = points.rbegin(); c != points.rend() && entry; ++c) entry = emit_char(set_of(*c), *entry);
        return entry;
      }
      case RegexNodeKind::Class:
        return emit_char(set_of(node.set), next);
      case RegexNodeKind::Look:
        if (node.is_look_around()) return std::nullopt;
        return emit({Op::Assert, node.look, next, 0, 0});
      case RegexNodeKind::BackReference:
        return std::nullopt;
      case RegexNodeKind::Capture:
        return compile(node.child(), next);
      case RegexNodeKind::Concatenation: {
        std::optional<std::uint32_t> entry = next;
        for (auto child = node.children.rbegin(); child != node.children.rend() && entry; ++child)
          entry = compile(*child, *entry);
        return entry;
      }
      case RegexNodeKind::Alternation: {
        std::optional<std::uint32_t> entry = compile(node.children.back(), next);
        for (std::size_t i = node.children.size() - 1; i-- > 0 && entry;) {
          auto branch = compile(node.children[i], next);
          entry = branch ? emit_split(*branch, *entry) : std::nullopt;
        }
        return entry;
      }
      case RegexNodeKind::Repetition:
        return repetition(node, next);
    }
    return std::nullopt;
  }

  std::optional<std::uint32_t> repetition(const RegexNode& node, std::uint32_t next) {
    // An empty body writes nothing a copy, so bound the copies themselves.
    if (node.min > kAutomatonProgramLimit || (node.max && *node.max - node.min > kAutomatonProgramLimit))
      return std::nullopt;
    const RegexNode& body = node.child();
    std::optional<std::uint32_t> entry = next;
    if (!node.max) {
      auto loop = emit_split(0, next);
      if (!loop) return std::nullopt;
      auto again = compile(body, *loop);
      if (!again) return std::nullopt;
      a_.program_[*loop].out = *again;
      entry = loop;
    } else {
      for (std::uint32_t i = node.min; i < *node.max && entry; ++i) {
        auto copy = compile(body, *entry);
        entry = copy ? emit_split(*copy, next) : std::nullopt;
      }
    }
    for (std::uint32_t i = 0; i < node.min && entry; ++i) entry = compile(body, *entry);
    return entry;
  }

  // Whether every way from the start meets "^" before anything else.
  bool starts_with_caret() const {
    std::vector<bool> seen(a_.program_.size());
    std::vector<std::uint32_t> pending{a_.start_};
    while (!pending.empty()) {
      std::uint32_t at = pending.back();
      pending.pop_back();
      if (seen[at]) continue;
      seen[at] = true;
      const Inst& inst = a_.program_[at];
      if (inst.op == Op::Split) {
        pending.push_back(inst.out);
        pending.push_back(inst.out1);
      } else if (inst.op != Op::Assert || inst.look != RegexLook::Start) {
        return false;
      }
    }
    return true;
  }

  bool make_classes() {
    std::vector<char32_t> bounds{'0', '9' + 1, 'A', 'Z' + 1, '_', '_' + 1, 'a', 'z' + 1, 0x80};
    for (const CodePointSet& set : a_.sets_)
      for (const CodePointRange& range : set.ranges()) {
        bounds.push_back(range.first);
        if (range.last < kMaxCodePoint) bounds.push_back(range.last + 1);
      }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    if (!bounds.empty() && bounds.front() == 0) bounds.erase(bounds.begin());
    a_.bounds_ = std::move(bounds);
    a_.classes_ = static_cast<std::uint32_t>(a_.bounds_.size() + 1);
    std::uint64_t bits = std::uint64_t{a_.classes_} * a_.sets_.size();
    if (bits > kMembershipBitLimit) return false;
    a_.members_.assign((bits + 63) / 64, 0);
    a_.word_class_.resize(a_.classes_);
    for (std::uint32_t k = 0; k < a_.classes_; ++k) {
      char32_t first = k == 0 ? 0 : a_.bounds_[k - 1];
      a_.word_class_[k] = is_word_char(first);
      for (std::size_t s = 0; s < a_.sets_.size(); ++s)
        if (a_.sets_[s].contains(first)) {
          std::uint64_t bit = s * a_.classes_ + k;
          a_.members_[bit / 64] |= std::uint64_t{1} << (bit % 64);
        }
    }
    for (char32_t c = 0; c < 0x80; ++c)
      a_.ascii_class_[c] = static_cast<std::uint32_t>(std::upper_bound(a_.bounds_.begin(), a_.bounds_.end(), c) -
                                                      a_.bounds_.begin());
    return true;
  }

  CodePointAutomaton& a_;
  std::uint64_t written_nodes_ = 0;
  std::unordered_map<const void*, std::uint32_t> shared_sets_;
  std::unordered_map<char32_t, std::uint32_t> points_;
};

std::shared_ptr<const CodePointAutomaton> CodePointAutomaton::build(const RegexNode& root) {
  std::shared_ptr<CodePointAutomaton> automaton(new CodePointAutomaton());
  if (!AutomatonBuilder(*automaton).build(root)) return nullptr;
  return automaton;
}

std::uint32_t CodePointAutomaton::class_of(char32_t c) const noexcept {
  if (c < 0x80) return ascii_class_[c];
  return static_cast<std::uint32_t>(std::upper_bound(bounds_.begin(), bounds_.end(), c) - bounds_.begin());
}

}  // namespace varnitel
