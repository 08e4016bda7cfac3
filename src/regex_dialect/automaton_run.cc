// A run of a CodePointAutomaton: a lazy DFA over the program's classes.
//
// A state is the set of instructions a match may be at (Chars, Asserts
// not yet decided, Match), with whether the position is the text's start
// and whether the code point before it is a word character. Reading a code
// point decides the Asserts against it (\b needs the code point after the
// position), moves every Char that holds its class, and, unless the
// pattern is anchored at the start, adds the start again: a match may begin
// anywhere. A Match reached is the answer; so is the end of the text, where
// the Asserts are decided against the end.
//
// States and their transitions are built as the text needs them and kept
// for the rest of the run, within `kAutomatonCacheBytes`; past that the run
// drops them all and builds again from the state it is in. Where a state per
// code point is needed (`a.{20}c` on random a and b) that is what the run
// pays for, in visits (its instructions, and a sixteenth of one for each
// transition of its table); where a few states serve the whole text (the
// e-mail check on a million "a"), a code point costs a table lookup. Each
// run starts empty, so the work follows the text alone.
//
// Tested by tests/cpp/regex_dialect/regex_dialect_automaton_test.cc.

#include <algorithm>      // std::sort, std::unique
#include <cstring>        // std::memcmp
#include <unordered_map>  // std::unordered_map

#include "regex_dialect/automaton.h"
#include "support/utf8.h"

namespace varnitel {

namespace {

// A batch of work paid at once.
constexpr std::uint64_t kBatchBytes = 64 * 1024;
constexpr std::uint64_t kBatchVisits = 4096;

constexpr std::int32_t kUnknown = -1;  // a transition not built yet
constexpr std::int32_t kMatched = -2;  // a match ends here
constexpr std::int32_t kDead = -3;     // no match can go on

// The cache's estimate of what a state keeps besides its instructions and
// transitions: its entry in the table and the map.
constexpr std::uint64_t kStateOverheadBytes = 96;

// The transitions of a new state's table that cost a visit to fill: a
// pattern of thousands of classes spends more on its tables than on its
// instructions.
constexpr std::uint64_t kTransitionsPerVisit = 16;

struct KeyHash {
  std::size_t operator()(const std::vector<std::uint32_t>& key) const noexcept {
    std::uint64_t h = 0x9E3779B97F4A7C15u;
    for (std::uint32_t v : key) h = (h ^ v) * 0x100000001B3u;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// The scratch space of the thread's runs, emptied at the start of each.
struct Scratch {
  std::unordered_map<std::vector<std::uint32_t>, std::int32_t, KeyHash> ids;
  std::vector<const std::vector<std::uint32_t>*> keys;  // by state id
  std::vector<std::int32_t> next;                       // state id * classes + class
  std::vector<std::int8_t> at_end;                      // by state id: -1 unknown, 0, 1
  std::vector<std::uint32_t> stamp;                     // by instruction: the closure that saw it
  std::uint32_t generation = 0;
  std::vector<std::uint32_t> pending, leaves, resolved, entries;
  std::uint64_t bytes = 0;   // what the states keep, as the cache counts it
  std::uint64_t emptied = 0;  // how often the states were dropped

  void clear_states() {
    ids.clear();
    keys.clear();
    next.clear();
    at_end.clear();
    bytes = 0;
    ++emptied;
  }
};

Scratch& thread_scratch() {
  thread_local Scratch scratch;
  return scratch;
}

// A key's last element holds the flags of the position.
constexpr std::uint32_t kAtStart = 1;
constexpr std::uint32_t kAfterWord = 2;

}  // namespace

class AutomatonRun {
 public:
  using Op = CodePointAutomaton::Op;

  AutomatonRun(const CodePointAutomaton& automaton, AutomatonMeter& meter)
      : a_(automaton), meter_(meter), s_(thread_scratch()) {
    s_.clear_states();
    if (s_.stamp.size() < a_.program_.size()) s_.stamp.assign(a_.program_.size(), 0);
  }
  ~AutomatonRun() {
    // The thread keeps no states between runs, nor the memory of many.
    bool many = s_.bytes > kAutomatonCacheBytes / 4;
    s_.clear_states();
    if (many) {
      s_.ids.rehash(0);
      s_.next.shrink_to_fit();
    }
  }

  AutomatonAnswer run(std::string_view text) {
    s_.entries.assign(1, a_.start_);
    std::int32_t state = intern(closure(s_.entries), kAtStart);
    if (state == kMatched) return paid(AutomatonAnswer::Match);
    if (state == kDead) return paid(AutomatonAnswer::NoMatch);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t at = 0; at < n;) {
      char32_t c;
      std::size_t length = 1;
      if (p[at] < 0x80) {
        c = p[at];
      } else {
        length = utf8_sequence_length(p + at, n - at);
        if (length == 0) return AutomatonAnswer::NotUtf8;
        std::size_t from = at;
        c = utf8_next(text, from);
      }
      at += length;
      work_.bytes += length;
      std::uint32_t klass = a_.class_of(c);
      std::int32_t to = s_.next[static_cast<std::size_t>(state) * a_.classes_ + klass];
      if (to == kUnknown) to = step(state, klass);
      if (to == kMatched) return paid(AutomatonAnswer::Match);
      if (to == kDead) return paid(AutomatonAnswer::NoMatch);
      state = to;
      if (work_.bytes >= kBatchBytes || work_.visits >= kBatchVisits) {
        if (!meter_.pay(work_)) return AutomatonAnswer::Stopped;
        work_ = {};
      }
    }
    return paid(at_end(state) ? AutomatonAnswer::Match : AutomatonAnswer::NoMatch);
  }

 private:
  AutomatonAnswer paid(AutomatonAnswer answer) { return meter_.pay(work_) ? answer : AutomatonAnswer::Stopped; }

  // The Chars, Asserts and Match that `entries` lead to through Splits.
  const std::vector<std::uint32_t>& closure(const std::vector<std::uint32_t>& entries) {
    s_.leaves.clear();
    follow(entries, s_.leaves);
    return s_.leaves;
  }
  // `again`: within the walk before, so what it saw is not seen twice (an
  // Assert in a loop, `(?:\b)*`, is decided once).
  void follow(const std::vector<std::uint32_t>& entries, std::vector<std::uint32_t>& out, bool again = false) {
    if (!again && ++s_.generation == 0) {
      std::fill(s_.stamp.begin(), s_.stamp.end(), 0);
      s_.generation = 1;
    }
    s_.pending.assign(entries.begin(), entries.end());
    while (!s_.pending.empty()) {
      std::uint32_t at = s_.pending.back();
      s_.pending.pop_back();
      if (s_.stamp[at] == s_.generation) continue;
      s_.stamp[at] = s_.generation;
      ++work_.visits;
      const auto& inst = a_.program_[at];
      if (inst.op == Op::Split) {
        s_.pending.push_back(inst.out1);
        s_.pending.push_back(inst.out);
      } else {
        out.push_back(at);
      }
    }
  }

  // The state of `leaves` at a position with `flags`: its id, kMatched
  // when it holds Match, or kDead when it holds nothing.
  std::int32_t intern(const std::vector<std::uint32_t>& leaves, std::uint32_t flags) {
    std::vector<std::uint32_t> key(leaves);
    std::sort(key.begin(), key.end());
    key.erase(std::unique(key.begin(), key.end()), key.end());
    work_.visits += key.size();
    for (std::uint32_t at : key)
      if (a_.program_[at].op == Op::Match) return kMatched;
    if (key.empty()) return kDead;
    key.push_back(flags);
    if (auto found = s_.ids.find(key); found != s_.ids.end()) return found->second;
    work_.visits += a_.classes_ / kTransitionsPerVisit;
    std::uint64_t cost = key.size() * 4 + std::uint64_t{a_.classes_} * 4 + kStateOverheadBytes;
    if (s_.bytes + cost > kAutomatonCacheBytes) s_.clear_states();
    auto id = static_cast<std::int32_t>(s_.keys.size());
    auto [entry, added] = s_.ids.emplace(std::move(key), id);
    s_.keys.push_back(&entry->first);
    s_.next.resize(s_.next.size() + a_.classes_, kUnknown);
    s_.at_end.push_back(-1);
    s_.bytes += cost;
    return id;
  }

  // Whether an Assert holds at a position with `flags`, before a code point
  // that is a word character or not (`at_end`: before the end).
  static bool holds(RegexLook look, std::uint32_t flags, bool next_word, bool at_end) noexcept {
    bool after_word = flags & kAfterWord;
    switch (look) {
      case RegexLook::Start:
        return flags & kAtStart;
      case RegexLook::End:
        return at_end;
      case RegexLook::WordBoundary:
        return after_word != next_word;
      case RegexLook::NotWordBoundary:
        return after_word == next_word;
      default:
        return false;
    }
  }

  // The state's instructions with its Asserts decided: Chars and Match.
  const std::vector<std::uint32_t>& resolve(std::int32_t state, bool next_word, bool at_end) {
    const std::vector<std::uint32_t>& key = *s_.keys[state];
    std::uint32_t flags = key.back();
    s_.resolved.clear();
    s_.entries.clear();
    for (std::size_t i = 0; i + 1 < key.size(); ++i) {
      const auto& inst = a_.program_[key[i]];
      if (inst.op != Op::Assert)
        s_.resolved.push_back(key[i]);
      else if (holds(inst.look, flags, next_word, at_end))
        s_.entries.push_back(inst.out);
    }
    bool again = false;
    while (!s_.entries.empty()) {
      std::vector<std::uint32_t> more;
      follow(s_.entries, more, again);
      again = true;
      s_.entries.clear();
      for (std::uint32_t at : more) {
        const auto& inst = a_.program_[at];
        if (inst.op != Op::Assert)
          s_.resolved.push_back(at);
        else if (holds(inst.look, flags, next_word, at_end))
          s_.entries.push_back(inst.out);
      }
    }
    return s_.resolved;
  }

  // The transition of `state` on `klass`, kept in the table unless the
  // cache was emptied to make it.
  std::int32_t step(std::int32_t state, std::uint32_t klass) {
    bool word = a_.word_class_[klass];
    const std::vector<std::uint32_t>& resolved = resolve(state, word, false);
    std::int32_t to = kMatched;
    bool matched = false;
    for (std::uint32_t at : resolved) matched = matched || a_.program_[at].op == Op::Match;
    if (!matched) {
      s_.entries.clear();
      for (std::uint32_t at : resolved) {
        const auto& inst = a_.program_[at];
        if (inst.op == Op::Char && a_.set_holds(inst.set, klass)) s_.entries.push_back(inst.out);
      }
      if (!a_.anchored_) s_.entries.push_back(a_.start_);
      std::uint64_t emptied = s_.emptied;
      to = intern(closure(s_.entries), word ? kAfterWord : 0);
      if (s_.emptied != emptied) return to;  // `state` went with the others
    }
    s_.next[static_cast<std::size_t>(state) * a_.classes_ + klass] = to;
    return to;
  }

  bool at_end(std::int32_t state) {
    if (s_.at_end[state] < 0) {
      bool matched = false;
      for (std::uint32_t at : resolve(state, false, true)) matched = matched || a_.program_[at].op == Op::Match;
      s_.at_end[state] = matched;
    }
    return s_.at_end[state] == 1;
  }

  const CodePointAutomaton& a_;
  AutomatonMeter& meter_;
  Scratch& s_;
  AutomatonWork work_;
};

AutomatonAnswer CodePointAutomaton::search(std::string_view text, AutomatonMeter& meter) const {
  return AutomatonRun(*this, meter).run(text);
}

}  // namespace varnitel
