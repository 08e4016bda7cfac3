#pragma once
// The keyword coverage map: per parameter or content schema, one entry per
// place that can be exercised (keyword, enum/type/required item, example,
// subschema), keyed by its JSON-pointer path inside the schema root.
//
// Filling happens in fixed stages: early writers insert with replacement
// (`keyword_map_insert`), then the builder adds the rest without replacing
// (`insert_entry_if_absent`), then promotion and the Unsupported marks
// overwrite, then recording only changes counters.

#include <cstddef>        // std::size_t
#include <cstdint>        // std::uint8_t, std::uint64_t
#include <optional>       // std::optional
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <deque>          // std::deque
#include <memory>         // std::unique_ptr
#include <vector>         // std::vector

namespace varnitel {

enum class EntryKind : std::uint8_t {
  Keyword = 0,
  Element = 1,  // one item of enum, type, required or a dependency list
  Example = 2,  // the value of example or default
  Node = 3,     // a whole (sub)schema
  Unsupported = 4,
};

/// The Python-facing lists call the same three values Normal, Positive and
/// Negative.
enum class Satisfiability : std::uint8_t {
  Both = 0,          // can pass and can fail: covered after both
  NeedsValid = 1,    // can only pass
  NeedsInvalid = 2,  // can only fail
};

/// Second byte of an Unsupported entry.
enum class UnsupportedReason : std::uint8_t {
  InvalidPattern = 0,
  UntraceableMediaType = 1,
};

struct KeywordEntry {
  std::uint64_t valid = 0;
  std::uint64_t invalid = 0;
  std::uint64_t not_applicable = 0;
  double first_covered = 0.0;  // seconds since the Unix epoch; 0 = never
  EntryKind kind = EntryKind::Keyword;
  std::uint8_t satisfiability = 0;  // Satisfiability, or UnsupportedReason for Unsupported

  static KeywordEntry make(EntryKind kind, Satisfiability s) {
    KeywordEntry e;
    e.kind = kind;
    e.satisfiability = static_cast<std::uint8_t>(s);
    return e;
  }
  static KeywordEntry unsupported(UnsupportedReason reason) {
    KeywordEntry e;
    e.kind = EntryKind::Unsupported;
    e.satisfiability = static_cast<std::uint8_t>(reason);
    return e;
  }
  Satisfiability sat() const noexcept { return static_cast<Satisfiability>(satisfiability); }
  UnsupportedReason reason() const noexcept { return static_cast<UnsupportedReason>(satisfiability); }
};

/// The covered rule: Unsupported never; Example and Both need a Passed and a
/// Failed outcome; NeedsValid one Passed; NeedsInvalid one Failed.
bool is_covered(const KeywordEntry& entry) noexcept;

/// One entry of a map with its path. Paths live in the map's own arena, so
/// a map of half a million entries costs a few dozen allocations, not a
/// million; references to slots and paths stay valid while the map grows.
struct KeywordSlot {
  std::string_view path;
  KeywordEntry entry;
};

class KeywordCoverageMap {
 public:
  KeywordCoverageMap() = default;
  KeywordCoverageMap(const KeywordCoverageMap& other);
  KeywordCoverageMap& operator=(const KeywordCoverageMap& other);
  KeywordCoverageMap(KeywordCoverageMap&&) noexcept = default;
  KeywordCoverageMap& operator=(KeywordCoverageMap&&) noexcept = default;

  /// Stores `entry`, replacing and returning an entry already at `path`.
  std::optional<KeywordEntry> insert(std::string_view path, KeywordEntry entry);
  /// Inserts a fresh entry unless `path` is present (an existing entry wins).
  void insert_if_absent(std::string_view path, EntryKind kind, std::uint8_t satisfiability);
  void insert_if_absent(std::string_view path, EntryKind kind, Satisfiability s) {
    insert_if_absent(path, kind, static_cast<std::uint8_t>(s));
  }
  const KeywordEntry* find(std::string_view path) const;
  KeywordEntry* find(std::string_view path);
  /// Position of the slot holding `path` in iteration order, or -1.
  std::ptrdiff_t index_of(std::string_view path) const;
  /// Every path, in insertion order.
  std::vector<std::string> paths() const;

  std::size_t size() const noexcept { return slots_.size(); }
  bool empty() const noexcept { return slots_.empty(); }
  // Iteration in insertion order; `for (auto& [path, entry] : map)`.
  std::deque<KeywordSlot>::const_iterator begin() const { return slots_.begin(); }
  std::deque<KeywordSlot>::const_iterator end() const { return slots_.end(); }
  std::deque<KeywordSlot>::iterator begin() { return slots_.begin(); }
  std::deque<KeywordSlot>::iterator end() { return slots_.end(); }
  KeywordSlot& slot(std::size_t index) { return slots_[index]; }
  const KeywordSlot& slot(std::size_t index) const { return slots_[index]; }

  /// Set by the recorder once every Keyword entry is covered; never cleared.
  bool fully_covered = false;

 private:
  struct Bucket {
    std::uint32_t hash = 0;
    std::uint32_t index_plus_one = 0;  // 0: empty
  };
  std::string_view store(std::string_view path);
  std::size_t bucket_of(std::string_view path, std::uint32_t hash) const;
  void grow();

  std::deque<KeywordSlot> slots_;
  std::vector<Bucket> buckets_;  // open addressing, at most half full
  std::vector<std::unique_ptr<char[]>> arena_;
  std::size_t arena_left_ = 0;
  char* arena_next_ = nullptr;
};

/// Stage 4: deepest paths first, a Keyword or Node entry with Both becomes
/// NeedsValid when it has Keyword entries strictly below it and all of them
/// are NeedsValid.
void promote_satisfiability(KeywordCoverageMap& map);

/// Stage 6 for content entries whose bodies are not traced: every entry
/// becomes Unsupported with UntraceableMediaType.
void mark_untraceable(KeywordCoverageMap& map);

// The names the document model and the recorders use.
inline std::optional<KeywordEntry> keyword_map_insert(KeywordCoverageMap& map, std::string_view path,
                                                      KeywordEntry entry) {
  return map.insert(path, entry);
}
inline void insert_entry_if_absent(KeywordCoverageMap& map, std::string_view path, EntryKind kind,
                                   Satisfiability s) {
  map.insert_if_absent(path, kind, s);
}
inline const KeywordEntry* keyword_map_find(const KeywordCoverageMap& map, std::string_view path) {
  return map.find(path);
}
inline std::vector<std::string> keyword_map_paths(const KeywordCoverageMap& map) { return map.paths(); }

/// `path` + "/" + `token` with "~" written "~0" and "/" written "~1":
///   join_pointer("/properties", "a/b") == "/properties/a~1b"
std::string join_pointer(std::string_view path, std::string_view token);

}  // namespace varnitel
