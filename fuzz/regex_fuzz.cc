// Any bytes as an ECMA-262 pattern: the parser answers with a tree or an
// error inside the pattern, never crashes or recurses without bound; a tree
// respects the nesting limit and its group numbering, and the pattern
// analysis of the coverage layer runs on it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lumvex/analysis.h"
#include "regex_dialect/parse.h"

namespace {

// Checks the tree's invariants; answers the number of Capture nodes.
std::uint32_t check(const varnitel::RegexNode& node, std::uint32_t groups) {
  using varnitel::RegexNodeKind;
  std::uint16_t below = 0;
  std::uint32_t captures = 0;
  for (const auto& child : node.children) {
    captures += check(child, groups);
    if (child.height > below) below = child.height;
  }
  switch (node.kind) {
    case RegexNodeKind::Empty:
    case RegexNodeKind::Literal:
    case RegexNodeKind::Class:
    case RegexNodeKind::BackReference:
      if (node.height != 0 || (!node.is_look_around() && !node.children.empty())) std::abort();
      if (node.kind == RegexNodeKind::BackReference && (node.group == 0 || node.group > groups)) std::abort();
      if (node.kind == RegexNodeKind::Literal && node.text.empty()) std::abort();
      return captures;
    case RegexNodeKind::Look:
      if (node.is_look_around() != (node.children.size() == 1)) std::abort();
      break;
    case RegexNodeKind::Repetition:
      if (node.children.size() != 1 || (node.max && *node.max < node.min)) std::abort();
      break;
    case RegexNodeKind::Capture:
      if (node.children.size() != 1 || node.group == 0 || node.group > groups) std::abort();
      ++captures;
      break;
    case RegexNodeKind::Concatenation:
    case RegexNodeKind::Alternation:
      if (node.children.size() < 2) std::abort();
      break;
  }
  if (!node.children.empty() && node.height != below + 1) std::abort();
  return captures;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view pattern(reinterpret_cast<const char*>(data), size);
  auto parsed = varnitel::parse_ecma_regex(pattern);
  if (!parsed) {
    if (parsed.error().offset > size || parsed.error().message().empty()) std::abort();
    return 0;
  }
  if (parsed->root.height > varnitel::kRegexNestingLimit) std::abort();
  if (parsed->group_names.size() != parsed->capture_count) std::abort();
  if (check(parsed->root, parsed->capture_count) != parsed->capture_count) std::abort();
  bool universal = varnitel::is_universal_pattern(pattern);
  bool never = varnitel::is_never_matching_pattern(pattern);
  if (universal && never) std::abort();  // no pattern both matches every string and none
  return 0;
}
