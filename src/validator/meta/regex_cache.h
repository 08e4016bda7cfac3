#pragma once
// The "regex" format of the draft 4, 6 and 7 meta-schemas, which their
// checks assert whatever the compile options say: a text is a pattern when
// the ECMA-262 translation accepts it (patterns that need the backtracking
// engine included); nothing is compiled.
//
// Answers are kept per thread in a cache of at most 16 texts, searched in
// order; once full, new answers replace the entries in the order they were
// first stored, round and round. It lives as long as its thread and no
// check empties it, so a document check repeats the answers of earlier ones.

#include <cstddef>      // std::size_t
#include <optional>     // std::optional
#include <span>         // std::span
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <utility>      // std::pair
#include <vector>       // std::vector

namespace varnitel {

class RegexCheckCache {
 public:
  static constexpr std::size_t kCapacity = 16;
  using Entry = std::pair<std::string, bool>;

  /// The stored answer for `text`.
  std::optional<bool> find(std::string_view text) const noexcept;
  /// Stores an answer not stored yet: appended while there is room, else in
  /// place of the entry at the replacement index, which then advances.
  void insert(std::string_view text, bool answer);
  /// The entries in storage order.
  std::span<const Entry> entries() const noexcept { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::size_t next_replacement_ = 0;
};

/// Whether `text` is a usable pattern, answered from `cache` when it can be.
bool is_valid_regex_cached(RegexCheckCache& cache, std::string_view text);

/// The same with the calling thread's cache (computed without one while the
/// thread's storage is being destroyed).
bool is_valid_regex_cached(std::string_view text);

}  // namespace varnitel
