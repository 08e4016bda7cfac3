// Back-references the engines would read otherwise than ECMA-262.
//
// ECMA-262 (RepeatMatcher) clears the captures inside a quantified group at
// the start of every repetition; PCRE2, like Perl, keeps whatever a group
// captured last. The two agree wherever a reference cannot see a capture
// made in an earlier repetition:
//
//   - a reference after a repeated group reads the capture of its last
//     repetition when every way through the body sets it (`(a)+\1`,
//     `(?:(a)b)*\1`), not when a way skips it: `^(?:(a)|b)+\1$` matches
//     "ab" in ECMA-262 (\1 was cleared by the "b" repetition and matches
//     the empty string) and not in PCRE2;
//   - a reference inside a repeated group that also holds the capture reads
//     this repetition's capture only when the capture comes first in the
//     sequence that holds both and is set on every way through it
//     (`(?:(a)\1)+`); a reference before its capture, in another branch or
//     inside its own group (`(a\1?){4}`) reads the last repetition's in
//     PCRE2 and nothing in ECMA-262.
//
// And ECMA-262 refuses a repetition past the least count that matches the
// empty string, where PCRE2 takes one and then stops: after `(a*)+` on
// "aaa" ECMA-262's capture is "aaa" and PCRE2's the empty string, so a
// repeated group whose body may match nothing cannot hold a capture that a
// reference outside it reads. Inside a look-ahead the two differ in what
// they capture even where their matches agree: ECMA-262 takes the first way
// the look-ahead's body matches and never returns into it, and where that
// body holds a repetition with optional rounds that may match nothing
// (`(?:|a)*`, `(.*?)*`, `(?:|a)?`), PCRE2's first way stops there and
// ECMA-262's goes on: after `(?=((?:|a)*))` on "a" ECMA-262's capture is
// "a" and PCRE2's the empty string. A reference outside such a look-ahead
// cannot read a capture made inside it. Nor can one outside an optional
// round that may match nothing read a capture made in a look-around within
// it: ECMA-262 refuses the empty round and the capture with it
// (`(?:(?=(a)))?\1` on "a" reads nothing), PCRE2 keeps both. And a
// look-behind's rounds run right to left in ECMA-262: the last round of
// `(?<=(.){2})` is the leftmost character, in PCRE2 the rightmost.
//
// A group repeats when its count may pass one; "sets on every way" means
// no alternation, optional repetition or negative look-around stands
// between the sequence and the capture. A reference inside a look-behind
// is read otherwise too: ECMA-262 matches a look-behind right to left, so
// its captures are made in the other order.
//
// One walk numbers the nodes in pre-order with their parents; each
// reference then climbs to the lowest node it shares with its capture, at
// most the tree's height (the nesting limit) per reference.
//
// Tested by tests/cpp/regex_dialect/regex_dialect_translate_test.cc.

#include <cstdint>  // std::uint32_t
#include <vector>   // std::vector

#include "regex_dialect/translate.h"

namespace varnitel {

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

bool repeats(const RegexNode& node) noexcept {
  return node.kind == RegexNodeKind::Repetition && (!node.max || *node.max > 1);
}

// Whether a repetition has rounds past its least count, which ECMA-262
// refuses to take on the empty string.
bool has_optional_rounds(const RegexNode& node) noexcept {
  return node.kind == RegexNodeKind::Repetition && (!node.max || *node.max > node.min);
}

// Whether a match of `node` may leave a capture below it unset.
bool may_skip(const RegexNode& node) noexcept {
  switch (node.kind) {
    case RegexNodeKind::Alternation:
      return true;
    case RegexNodeKind::Repetition:
      return node.min == 0;
    case RegexNodeKind::Look:
      return node.look == RegexLook::NotAhead || node.look == RegexLook::NotBehind;
    default:
      return false;
  }
}

class References {
 public:
  explicit References(const ParsedRegex& parsed) : captures_(parsed.capture_count, kNone) {
    note(parsed.root, kNone);
  }

  bool any_read_otherwise() const {
    for (std::uint32_t reference : references_)
      if (read_otherwise(reference)) return true;
    return false;
  }

 private:
  struct Place {
    const RegexNode* node;
    std::uint32_t parent;
    std::uint32_t depth;
    bool nullable;  // may match the empty string
    bool loose;     // holds a repetition with optional rounds that may match nothing
  };

  // Numbers `node` and those below it; whether it may match the empty
  // string.
  bool note(const RegexNode& node, std::uint32_t parent) {
    auto at = static_cast<std::uint32_t>(places_.size());
    places_.push_back({&node, parent, parent == kNone ? 0 : places_[parent].depth + 1, false, false});
    if (node.kind == RegexNodeKind::Capture && node.group >= 1 && node.group <= captures_.size())
      captures_[node.group - 1] = at;
    else if (node.kind == RegexNodeKind::BackReference)
      references_.push_back(at);
    bool all = true, any = false, loose = false;
    for (const RegexNode& child : node.children) {
      const auto child_at = static_cast<std::uint32_t>(places_.size());
      bool nullable = note(child, at);
      all = all && nullable;
      any = any || nullable;
      loose = loose || places_[child_at].loose;
    }
    if (has_optional_rounds(node) && all && !node.children.empty()) loose = true;
    places_[at].loose = loose;
    bool nullable = false;
    switch (node.kind) {
      case RegexNodeKind::Literal:
        nullable = node.text.empty();
        break;
      case RegexNodeKind::Class:
        break;
      case RegexNodeKind::Alternation:
        nullable = any;
        break;
      case RegexNodeKind::Repetition:
        nullable = node.min == 0 || all;
        break;
      case RegexNodeKind::Look:
        nullable = true;
        break;
      default:  // Empty, BackReference, Capture, Concatenation
        nullable = all;
        break;
    }
    places_[at].nullable = nullable;
    return nullable;
  }

  const RegexNode& node(std::uint32_t at) const { return *places_[at].node; }
  std::uint32_t parent(std::uint32_t at) const { return places_[at].parent; }

  bool read_otherwise(std::uint32_t reference) const {
    for (std::uint32_t at = parent(reference); at != kNone; at = parent(at))
      if (node(at).kind == RegexNodeKind::Look &&
          (node(at).look == RegexLook::Behind || node(at).look == RegexLook::NotBehind))
        return true;
    std::uint32_t group = node(reference).group;
    if (group == 0 || group > captures_.size() || captures_[group - 1] == kNone) return false;
    std::uint32_t capture = captures_[group - 1];

    // The lowest common node, and the child of it on the capture's side
    // (kNone when the reference is inside the capture's own group).
    std::uint32_t a = reference, b = capture, a_child = kNone, b_child = kNone;
    while (places_[a].depth > places_[b].depth) a_child = a, a = parent(a);
    while (places_[b].depth > places_[a].depth) b_child = b, b = parent(b);
    while (a != b) a_child = a, a = parent(a), b_child = b, b = parent(b);
    const std::uint32_t joint = a;

    // Up from the capture to the joint (a reference inside the capture's
    // own group, joint == capture, is inside everything around it).
    bool looked = false, repeated = false;
    for (std::uint32_t at = capture; at != joint; at = parent(at)) {
      const RegexNode& here = node(at);
      if (here.kind == RegexNodeKind::Look && (here.look == RegexLook::Ahead || here.look == RegexLook::Behind)) {
        if (here.look == RegexLook::Ahead && places_[at].loose) return true;
        if (here.look == RegexLook::Behind && repeated) return true;
        looked = true;
      } else if (here.kind == RegexNodeKind::Repetition) {
        repeated = repeated || repeats(here);
        if (looked && has_optional_rounds(here) && places_[at + 1].nullable) return true;
      }
    }

    bool repeated_around_both = false;
    for (std::uint32_t at = joint; at != kNone && !repeated_around_both; at = parent(at))
      repeated_around_both = repeats(node(at));
    // The capture comes first in a sequence that holds both (pre-order
    // numbers follow the children's order).
    bool capture_first = node(joint).kind == RegexNodeKind::Concatenation && b_child < a_child;
    if (!capture_first) return repeated_around_both;

    // Up from the capture to the joint's child: with a repetition around
    // both, nothing may skip the capture; otherwise nothing below a group
    // that repeats around the capture alone, and no such group may repeat
    // on the empty string.
    bool skipped = false;
    for (std::uint32_t at = parent(capture); at != joint; at = parent(at)) {
      // A repetition's body is the next place in pre-order.
      if (repeats(node(at)) && (skipped || places_[at + 1].nullable)) return true;
      skipped = skipped || may_skip(node(at));
    }
    return repeated_around_both && skipped;
  }

  std::vector<Place> places_;
  std::vector<std::uint32_t> captures_;  // [group - 1]: its place
  std::vector<std::uint32_t> references_;
};

}  // namespace

bool references_read_otherwise(const ParsedRegex& parsed) {
  if (!parsed.has_back_reference) return false;
  return References(parsed).any_read_otherwise();
}

}  // namespace varnitel
