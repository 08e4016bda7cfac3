// Canonical form: ranges sorted, surrogates clipped, and any two ranges that
// touch (U+D7FF and U+E000 touching across the surrogate gap) merged.

#include "regex_dialect/code_point_set.h"

#include <algorithm>  // std::sort, std::max

namespace varnitel {

namespace {
// Builds and queries sets of code points. An addition, a complement or an initializer list gathers
// plain ranges in a fresh vector and hands it to assign_canonical, which alone makes new storage;
// adding to an empty set just takes the other set's storage. The old vector is never written, so
// copies that share it keep their ranges. negate and contains rely on the order that
// assign_canonical leaves.
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;
}  // namespace

CodePointSet::CodePointSet(std::initializer_list<CodePointRange> ranges) {
  assign_canonical(std::vector<CodePointRange>(ranges));
}

void CodePointSet::add(char32_t first, char32_t last) {
  CodePointRange range{first, last};
  add(std::span<const CodePointRange>(&range, 1));
}

void CodePointSet::add(const CodePointSet& other) {
  if (empty()) {
    ranges_ = other.ranges_;  // already canonical: share it
    return;
  }
  add(other.ranges());
}

void CodePointSet::add(std::span<const CodePointRange> ranges) {
  auto own = this->ranges();
  std::vector<CodePointRange> all;
  all.reserve(own.size() + ranges.size());
  all.insert(all.end(), own.begin(), own.end());
  all.insert(all.end(), ranges.begin(), ranges.end());
  assign_canonical(std::move(all));
}

// Collects the gaps between the ranges: '0'..'9' gives 0..0x2F and 0x3A..0x10FFFF. An empty set
// gives the full one.
void CodePointSet::negate() {
  std::vector<CodePointRange> out;
  char32_t next = 0;
  bool done = false;
  for (const auto& r : ranges()) {
    if (r.first > next) out.push_back({next, r.first - 1});
    // Nothing lies above this range, so no tail may be added, and the full set becomes empty.
    if (r.last >= kMaxCodePoint) {
      done = true;
      break;
    }
    next = r.last + 1;
  }
  if (!done) out.push_back({next, kMaxCodePoint});
  assign_canonical(std::move(out));
}

bool CodePointSet::contains(char32_t c) const noexcept {
  auto all = ranges();
  auto it = std::upper_bound(all.begin(), all.end(), c,
                             [](char32_t value, const CodePointRange& r) { return value < r.first; });
  // The iterator is at the first range that starts after c, so only the range before it can hold
  // c.
  if (it == all.begin()) return false;
  --it;
  return c <= it->last;
}

void CodePointSet::assign_canonical(std::vector<CodePointRange> ranges) {
  std::vector<CodePointRange> clipped;
  clipped.reserve(ranges.size() + 1);
  for (auto r : ranges) {
    if (r.last > kMaxCodePoint) r.last = kMaxCodePoint;
    // Drops reversed ranges, and those wholly above the maximum, which the clamp has just turned
    // into reversed ones.
    if (r.first > r.last) continue;
    if (r.last < kSurrogateFirst || r.first > kSurrogateLast) {
      clipped.push_back(r);
      continue;
    }
    if (r.first < kSurrogateFirst) clipped.push_back({r.first, kSurrogateFirst - 1});
    if (r.last > kSurrogateLast) clipped.push_back({kSurrogateLast + 1, r.last});
  }
  std::sort(clipped.begin(), clipped.end(),
            [](const CodePointRange& a, const CodePointRange& b) { return a.first < b.first; });
  std::vector<CodePointRange> merged;
  merged.reserve(clipped.size());
  for (const auto& r : clipped) {
    if (!merged.empty()) {
      auto& top = merged.back();
      bool touches = r.first <= top.last + 1 || (top.last == kSurrogateFirst - 1 && r.first == kSurrogateLast + 1);
      if (touches) {
        // A range may lie inside the one before: 5..10 after 0..100 must not shorten it.
        top.last = std::max(top.last, r.last);
        continue;
      }
    }
    merged.push_back(r);
  }
  if (merged.empty())
    ranges_.reset();
  else
    ranges_ = std::make_shared<const std::vector<CodePointRange>>(std::move(merged));
}

}  // namespace varnitel
