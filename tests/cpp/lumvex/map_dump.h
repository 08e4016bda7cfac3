#pragma once
// Test-only text form of a keyword coverage map, for table tests: one line
// per entry, sorted by path, "#<path> <kind> <satisfiability>", the root
// written "#". Example entries carry no satisfiability; Unsupported entries
// show their reason.
//   # Node Both
//   #/type Keyword NeedsValid
//   #/type/0 Element NeedsValid

#include <algorithm>
#include <string>
#include <vector>

#include "lumvex/map.h"

namespace varnitel::testing {

inline std::string_view kind_name(EntryKind kind) {
  switch (kind) {
    case EntryKind::Keyword:
      return "Keyword";
    case EntryKind::Element:
      return "Element";
    case EntryKind::Example:
      return "Example";
    case EntryKind::Node:
      return "Node";
    case EntryKind::Unsupported:
      return "Unsupported";
  }
  return "?";
}

inline std::string describe_entry(const KeywordEntry& entry) {
  std::string out(kind_name(entry.kind));
  if (entry.kind == EntryKind::Example) return out;
  if (entry.kind == EntryKind::Unsupported) {
    switch (entry.reason()) {
      case UnsupportedReason::InvalidPattern: return out + " InvalidPattern";
      case UnsupportedReason::UntraceableMediaType: return out + " UntraceableMediaType";
      case UnsupportedReason::NotChecked: return out + " NotChecked";
    }
    return out + " ?";
  }
  switch (entry.sat()) {
    case Satisfiability::Both:
      return out + " Both";
    case Satisfiability::NeedsValid:
      return out + " NeedsValid";
    case Satisfiability::NeedsInvalid:
      return out + " NeedsInvalid";
  }
  return out + " ?";
}

inline std::string dump_map(const KeywordCoverageMap& map) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto& [path, entry] : map) lines.emplace_back(path, describe_entry(entry));
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& [path, text] : lines) {
    if (!out.empty()) out += '\n';
    out += '#';
    out += path;
    out += ' ';
    out += text;
  }
  return out;
}

}  // namespace varnitel::testing
