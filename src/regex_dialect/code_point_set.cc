// Canonical form: ranges sorted, surrogates clipped, and any two ranges that
// touch (U+D7FF and U+E000 touching across the surrogate gap) merged.

#include "regex_dialect/code_point_set.h"

#include <algorithm>  // std::sort, std::max

namespace varnitel {

namespace {
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;
}  // namespace

CodePointSet::CodePointSet(std::initializer_list<CodePointRange> ranges) : ranges_(ranges) { canonicalize(); }

void CodePointSet::add(char32_t first, char32_t last) {
  ranges_.push_back({first, last});
  canonicalize();
}

void CodePointSet::add(const CodePointSet& other) { add(other.ranges()); }

void CodePointSet::add(std::span<const CodePointRange> ranges) {
  ranges_.insert(ranges_.end(), ranges.begin(), ranges.end());
  canonicalize();
}

void CodePointSet::negate() {
  std::vector<CodePointRange> out;
  char32_t next = 0;
  bool done = false;
  for (const auto& r : ranges_) {
    if (r.first > next) out.push_back({next, r.first - 1});
    if (r.last >= kMaxCodePoint) {
      done = true;
      break;
    }
    next = r.last + 1;
  }
  if (!done) out.push_back({next, kMaxCodePoint});
  ranges_ = std::move(out);
  canonicalize();
}

bool CodePointSet::contains(char32_t c) const noexcept {
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                             [](char32_t value, const CodePointRange& r) { return value < r.first; });
  if (it == ranges_.begin()) return false;
  --it;
  return c <= it->last;
}

void CodePointSet::canonicalize() {
  std::vector<CodePointRange> clipped;
  clipped.reserve(ranges_.size() + 1);
  for (auto r : ranges_) {
    if (r.last > kMaxCodePoint) r.last = kMaxCodePoint;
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
  ranges_.clear();
  for (const auto& r : clipped) {
    if (!ranges_.empty()) {
      auto& top = ranges_.back();
      bool touches = r.first <= top.last + 1 || (top.last == kSurrogateFirst - 1 && r.first == kSurrogateLast + 1);
      if (touches) {
        top.last = std::max(top.last, r.last);
        continue;
      }
    }
    ranges_.push_back(r);
  }
}

}  // namespace varnitel
