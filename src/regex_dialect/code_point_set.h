#pragma once
// Sets of Unicode scalar values as sorted, merged inclusive ranges: the
// character classes of parsed patterns and the single-character sets of the
// pattern analysis.
//
// Surrogate code points (U+D800..U+DFFF) are not scalar values and never
// occur in UTF-8 text, so they are clipped from every range added, and the
// gap they leave does not separate ranges: U+D7FF and U+E000 count as
// adjacent. A set is "full" when it is the single range U+0000..U+10FFFF
// (which then spans the gap), so [\s\S] and [^] are both full.
//
// Copies share their ranges until one of them changes (copy on write), so
// every occurrence of a class such as \p{L} in a pattern holds the one set
// that the parser read once, and `storage()` tells equal copies apart from
// sets that are merely equal.

#include <algorithm>         // std::equal
#include <initializer_list>  // std::initializer_list
#include <memory>            // std::shared_ptr
#include <span>              // std::span
#include <vector>            // std::vector

namespace varnitel {

inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

struct CodePointRange {
  char32_t first;
  char32_t last;  // inclusive
  friend bool operator==(const CodePointRange&, const CodePointRange&) = default;
};

class CodePointSet {
 public:
  CodePointSet() = default;
  CodePointSet(std::initializer_list<CodePointRange> ranges);
  static CodePointSet full() { return CodePointSet{{0, kMaxCodePoint}}; }

  void add(char32_t c) { add(c, c); }
  void add(char32_t first, char32_t last);
  void add(const CodePointSet& other);
  /// Adds many ranges at once (one canonicalisation instead of one per range).
  void add(std::span<const CodePointRange> ranges);
  /// The complement among the scalar values.
  void negate();

  bool empty() const noexcept { return ranges().empty(); }
  bool is_full() const noexcept {
    auto r = ranges();
    return r.size() == 1 && r[0].first == 0 && r[0].last == kMaxCodePoint;
  }
  /// Whether a scalar value is in the set (surrogates answer for the range
  /// that spans them, if any).
  bool contains(char32_t c) const noexcept;
  std::span<const CodePointRange> ranges() const noexcept {
    return ranges_ ? std::span<const CodePointRange>(*ranges_) : std::span<const CodePointRange>();
  }
  /// The ranges' storage: the same for a set and its unchanged copies; null
  /// when empty.
  const void* storage() const noexcept { return ranges_.get(); }

  friend bool operator==(const CodePointSet& a, const CodePointSet& b) noexcept {
    auto x = a.ranges(), y = b.ranges();
    return a.ranges_ == b.ranges_ || std::equal(x.begin(), x.end(), y.begin(), y.end());
  }

 private:
  // Replaces the ranges by `ranges` made canonical.
  void assign_canonical(std::vector<CodePointRange> ranges);
  std::shared_ptr<const std::vector<CodePointRange>> ranges_;
};

}  // namespace varnitel
