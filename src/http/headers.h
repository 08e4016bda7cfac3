#pragma once
// Header maps whose names match after Unicode full case folding, so
// "Content-Type", "content-type" and "CONTENT-TYPE" are one name and a name
// with "ß" matches the same name with "SS".

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint64_t
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "support/seeded_hash.h"

namespace varnitel {

/// A map from header name to value, one value per name, names compared
/// after full case folding. A map of a few names (a request's or a
/// response's, nearly always) is searched name by name, ASCII names without
/// folding them; past `kLinearNames` the names are hashed, with SipHash under
/// seeds of the map's own, so inserts and lookups take constant time on
/// average whatever names a sender chooses.
class CaseInsensitiveHeaders {
 public:
  struct Entry {
    std::string name;  // as first inserted
    std::string value;
  };

  CaseInsensitiveHeaders() = default;
  explicit CaseInsensitiveHeaders(std::size_t capacity) { entries_.reserve(capacity); }

  /// Inserts a pair; a name equal to a stored one replaces its value and keeps
  /// the stored spelling.
  void insert(std::string name, std::string value);
  /// The value stored under a name equal to `name`, or nothing.
  std::optional<std::string_view> get(std::string_view name) const;

  /// Entries in insertion order: deterministic, unlike a seeded hash order,
  /// because transports and reports walk them.
  const std::vector<Entry>& entries() const noexcept { return entries_; }
  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }

 private:
  static constexpr std::size_t kLinearNames = 16;

  struct Key {
    std::uint64_t hash;
    std::string folded;  // UTF-8 of the folded characters
  };
  // Out of line: a request's few headers never come here.
  [[gnu::noinline]] void insert_hashed(std::string name, std::string value);
  [[gnu::noinline]] void start_hashing();
  Key key_of(std::string_view name) const;
  std::optional<std::size_t> find_hashed(const Key& key) const;
  void place(std::uint32_t index);
  void grow();

  std::vector<Entry> entries_;
  // Empty while the map is searched name by name.
  std::vector<Key> keys_;             // beside entries_
  std::vector<std::uint32_t> slots_;  // entry index + 1, 0 when free; at most half used
  HashSeed seed_;                     // drawn when the names are first hashed
};

/// `headers.get(name)`, the name folded on the fly.
inline std::optional<std::string_view> get_header(const CaseInsensitiveHeaders& headers,
                                                  std::string_view name) {
  return headers.get(name);
}

/// Appends the full case folding of `c` (one to three characters) as UTF-8.
void append_case_folded(std::string& out, char32_t c);

/// Whether two texts are equal after full case folding.
bool equals_case_folded(std::string_view a, std::string_view b);
/// `equals_case_folded`, quick while both names are ASCII.
bool same_header_name(std::string_view a, std::string_view b);

}  // namespace varnitel
