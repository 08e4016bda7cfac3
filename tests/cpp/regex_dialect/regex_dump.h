/*
 * Walks a parsed pattern depth first and appends its text form to one string, so a test can
 * compare a whole tree with one literal. The two-argument overload calls itself for child nodes
 * and shares the caller's buffer across all levels; the one-argument overload starts with an empty
 * buffer and returns it. Nothing is cleared on the way, so a caller of the first form keeps
 * whatever the buffer already held.
 */
#pragma once
// Test-only text form of a parsed pattern, for table tests:
//   lit{ab}  cc{0x30-0x39 0x61}  cc{all}  emp{}  bol eol wb nwb
//   rep{0,- lit{a}}  rep{1,3? x} (lazy)  cap{1 x}  cap{2:name x}
//   cat{x y}  alt{x y}  ahead{x} nahead{x} behind{x} nbehind{x}  bref{1}

#include <cstdio>  // std::snprintf
#include <string>

#include "regex_dialect/ast.h"

namespace varnitel::testing {

inline void dump_regex(const RegexNode& node, std::string& out) {
  auto hex = [&](unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", value);
    out += buf;
  };
  auto children = [&] {
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      if (i > 0) out += ' ';
      dump_regex(node.children[i], out);
    }
  };
  switch (node.kind) {
    case RegexNodeKind::Empty:
      out += "emp{}";
      return;
    case RegexNodeKind::Literal:
      out += "lit{";
      for (char ch : node.text) {
        // Plain char may be signed: without this cast the byte 0xC3 would widen to a negative
        // number and print as ffffffc3 instead of c3.
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
          out += ch;
        } else {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%x", static_cast<unsigned>(c));
          out += buf;
        }
      }
      out += '}';
      return;
    case RegexNodeKind::Class: {
      out += "cc{";
      // Must come before the loop, which would print a full set as its bounds. An empty set falls
      // through and gives cc{}.
      if (node.set.is_full()) {
        out += "all}";
        return;
      }
      bool first = true;
      for (auto r : node.set.ranges()) {
        if (!first) out += ' ';
        first = false;
        hex(r.first);
        // A range of one value prints once: 0x61 to 0x61 gives 0x61, not 0x61-0x61.
        if (r.last != r.first) {
          out += '-';
          hex(r.last);
        }
      }
      out += '}';
      return;
    }
    case RegexNodeKind::Look:
      // The first four kinds have no body and return at once; the other four break out to the
      // shared code that writes the children and the closing brace.
      switch (node.look) {
        case RegexLook::Start:
          out += "bol";
          return;
        case RegexLook::End:
          out += "eol";
          return;
        case RegexLook::WordBoundary:
          out += "wb";
          return;
        case RegexLook::NotWordBoundary:
          out += "nwb";
          return;
        case RegexLook::Ahead:
          out += "ahead{";
          break;
        case RegexLook::NotAhead:
          out += "nahead{";
          break;
        case RegexLook::Behind:
          out += "behind{";
          break;
        case RegexLook::NotBehind:
          out += "nbehind{";
          break;
      }
      children();
      out += '}';
      return;
    case RegexNodeKind::Repetition:
      out += "rep{" + std::to_string(node.min) + ",";
      // Tests whether a maximum is present, not its value, so a maximum of 0 prints 0 and not a
      // dash.
      out += node.max ? std::to_string(*node.max) : std::string("-");
      if (!node.greedy) out += '?';
      out += ' ';
      children();
      out += '}';
      return;
    case RegexNodeKind::Capture:
      out += "cap{" + std::to_string(node.group);
      if (!node.text.empty()) out += ":" + node.text;
      out += ' ';
      children();
      out += '}';
      return;
    case RegexNodeKind::Concatenation:
      out += "cat{";
      children();
      out += '}';
      return;
    case RegexNodeKind::Alternation:
      out += "alt{";
      children();
      out += '}';
      return;
    case RegexNodeKind::BackReference:
      out += "bref{" + std::to_string(node.group) + "}";
      return;
  }
}

inline std::string dump_regex(const RegexNode& node) {
  std::string out;
  dump_regex(node, out);
  return out;
}

}  // namespace varnitel::testing
