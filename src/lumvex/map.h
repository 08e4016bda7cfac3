#pragma once
// The keyword coverage map: per parameter or content schema, one entry per
// place that can be exercised (keyword, enum/type/required item, example,
// subschema), keyed by its JSON-pointer path inside the schema root.
//
// Filling happens in fixed stages: early writers insert with replacement
// (`keyword_map_insert`), then the builder adds the rest without replacing
// (`insert_entry_if_absent`), then promotion and the Unsupported marks
// overwrite, then recording only changes counters.

#include <bit>            // std::bit_width
#include <cstddef>        // std::size_t
#include <cstdint>        // std::uint8_t, std::uint32_t, std::uint64_t
#include <iterator>       // std::forward_iterator_tag
#include <memory>         // std::shared_ptr, std::unique_ptr
#include <optional>       // std::optional
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <type_traits>    // std::conditional_t
#include <unordered_map>  // std::unordered_map
#include <utility>        // std::move
#include <vector>         // std::vector

#include "validator/location.h"

namespace varnitel {

class ValueIndex;  // validator/value/index.h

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
  NotChecked = 2,  // the compiled validator never evaluates the keyword
};

struct KeywordEntry {
  std::uint64_t valid = 0;
  std::uint64_t invalid = 0;
  std::uint64_t not_applicable = 0;
  double first_covered = 0.0;  // seconds since the Unix epoch; 0 = never
  EntryKind kind = EntryKind::Keyword;
  std::uint8_t satisfiability = 0;  // Satisfiability, or UnsupportedReason for Unsupported
  /// The recorder's notes (lumvex/trace.cc), made by its first walk of the
  /// map: kItemEntries on an "enum" or "type" Keyword entry whose items have
  /// Element entries; kFoldedBelow on the entry of a schema holding folded
  /// keywords that no outcome has reached yet.
  static constexpr std::uint8_t kItemEntries = 1;
  static constexpr std::uint8_t kFoldedBelow = 2;
  std::uint8_t recorder_notes = 0;
  /// The recorder that last changed the entry (RecordingCounts::value), so
  /// that it notes the entry once before changing it.
  std::uint32_t recorder_value = 0;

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
inline bool is_covered(const KeywordEntry& entry) noexcept {
  if (entry.kind == EntryKind::Unsupported) return false;
  if (entry.kind != EntryKind::Example) {
    if (entry.sat() == Satisfiability::NeedsValid) return entry.valid > 0;
    if (entry.sat() == Satisfiability::NeedsInvalid) return entry.invalid > 0;
  }
  return entry.valid > 0 && entry.invalid > 0;
}

/// One entry of a map with its path. Paths live in the map's own arena, so
/// a map of half a million entries costs a few dozen allocations, not a
/// million; references to slots and paths stay valid while the map grows.
/// Stored paths never change, so a copy of a map shares its arena chunks and
/// copies only the slots and the table.
struct KeywordSlot {
  std::string_view path;
  KeywordEntry entry;
};

class KeywordCoverageMap {
  template <bool Const>
  class Iterator;

 public:
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  KeywordCoverageMap() = default;
  KeywordCoverageMap(const KeywordCoverageMap& other);
  KeywordCoverageMap& operator=(const KeywordCoverageMap& other);
  KeywordCoverageMap(KeywordCoverageMap&& other) noexcept { *this = std::move(other); }
  KeywordCoverageMap& operator=(KeywordCoverageMap&& other) noexcept;

  /// Stores `entry`, replacing and returning an entry already at `path`.
  std::optional<KeywordEntry> insert(std::string_view path, KeywordEntry entry);
  /// Inserts a fresh entry unless `path` is present (an existing entry wins).
  void insert_if_absent(std::string_view path, EntryKind kind, std::uint8_t satisfiability);
  void insert_if_absent(std::string_view path, EntryKind kind, Satisfiability s) {
    insert_if_absent(path, kind, static_cast<std::uint8_t>(s));
  }
  const KeywordEntry* find(std::string_view path) const;
  KeywordEntry* find(std::string_view path);

  /// Filling in bulk, as the builder does: `append_unsettled` adds an entry
  /// without looking its path up, and `settle` then drops every entry so
  /// added whose path an earlier entry holds. That leaves exactly what
  /// `insert_if_absent` one entry at a time would have left, with the table
  /// sized once instead of grown step by step. An insert settles first; a
  /// lookup before settling is an internal error.
  void append_unsettled(std::string_view path, EntryKind kind, std::uint8_t satisfiability);
  void settle();
  /// Position of the slot holding `path` in iteration order, or -1.
  std::ptrdiff_t index_of(std::string_view path) const;
  /// Every path, in insertion order.
  std::vector<std::string> paths() const;

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // Iteration in insertion order; `for (auto& [path, entry] : map)`.
  inline const_iterator begin() const;
  inline const_iterator end() const;
  inline iterator begin();
  inline iterator end();
  KeywordSlot& slot(std::size_t index) { return *locate(index); }
  const KeywordSlot& slot(std::size_t index) const { return *locate(index); }

  /// Set by the recorder once every Keyword entry is covered; never cleared.
  bool fully_covered = false;
  /// Recorded values whose evaluation the work budget stopped: they counted
  /// on no entry (trace_value). The recorder says so once per map
  /// (`stop_said`); where no one heard it, those up to `stops_unheard`
  /// are not said again, and a later one is.
  std::uint64_t stopped_values = 0;
  std::uint64_t stops_unheard = 0;
  bool stop_said = false;

  /// What the recorder keeps so that an event costs the same in a map of
  /// any size: made by one walk on its first event (entries' kinds and
  /// satisfiabilities are fixed by then, and coverage only grows), kept
  /// current by the recorder, dropped by any insert.
  struct RecordingCounts {
    std::size_t uncovered_keywords = 0;  // Keyword entries not covered yet
    bool dynamic_paths = false;          // some path lies inside a "$dynamicRef" or "$recursiveRef"
    /// The entries of the keyword locations events came with, by the
    /// identity of the location's text: the validator makes its locations
    /// once, so a location seen again is found without hashing its text.
    /// Open addressing, at most half full, grown with the locations seen;
    /// `held` keeps a share of each location, so no other location can take
    /// its address while it is here. Entries never move, but a copy of the
    /// map has its own, so a copy starts the table afresh.
    struct LocationSlot {
      const char* text = nullptr;     // location.text().data(), the key
      KeywordEntry* entry = nullptr;  // nullptr: the map has no entry there
    };
    std::vector<LocationSlot> locations;
    std::vector<Location> held;
    /// The entries the present recorder (one traced value) has changed,
    /// each as it was before (lumvex/trace.cc): a value the work budget
    /// stops is undone, so it counts nothing. `value` numbers the
    /// recorders (from 1); an entry whose `recorder_value` is the present
    /// one is noted already.
    struct Touched {
      KeywordEntry* entry;
      KeywordEntry before;
    };
    std::vector<Touched> touched;
    std::uint32_t value = 1;
    /// The items of the long enums whose passing values count on an item,
    /// indexed on the first such value (validator/value/index.h), by the
    /// enum's entry.
    std::unordered_map<const KeywordEntry*, std::shared_ptr<const ValueIndex>> enum_indexes;
    /// What tracing a JSON text changed, kept by the text (lumvex/trace.cc):
    /// the same text traced again makes the same events, so it changes the
    /// same counters by the same amounts, which are added without reading
    /// or evaluating it. `seen` holds the hashes of texts traced once, so
    /// only a text seen twice is kept.
    struct Change {
      KeywordEntry* entry;
      std::uint64_t valid;
      std::uint64_t invalid;
      std::uint64_t not_applicable;
    };
    struct Replay {
      std::uint64_t hash = 0;
      std::string text;
      std::vector<Change> changes;
    };
    std::vector<Replay> replays;
    std::vector<std::uint64_t> seen;
    std::size_t next_replay = 0;  // the one a new text replaces, once they are all taken
    std::size_t next_seen = 0;
    void forget_locations() {
      locations.assign(64, LocationSlot{});
      held.clear();
      enum_indexes.clear();
      touched.clear();
      replays.clear();  // they name entries
      seen.clear();
    }
  };
  std::optional<RecordingCounts> recording;

 private:
  struct Bucket {
    std::uint32_t hash = 0;
    std::uint32_t index_plus_one = 0;  // 0: empty
  };
  // Slots live in blocks that double in size: block k holds kFirstBlock << k
  // slots, so a slot never moves and finding one takes a bit count.
  static constexpr std::size_t kFirstBlockBits = 4;
  static constexpr std::size_t kFirstBlock = std::size_t{1} << kFirstBlockBits;

  KeywordSlot* locate(std::size_t index) const noexcept {
    std::size_t j = index + kFirstBlock;
    std::size_t block = static_cast<std::size_t>(std::bit_width(j)) - 1 - kFirstBlockBits;
    return blocks_[block].get() + (j - (kFirstBlock << block));
  }
  KeywordSlot& append(std::string_view path, KeywordEntry entry);
  std::string_view store(std::string_view path);
  std::size_t bucket_of(std::string_view path, std::uint32_t hash) const;
  void grow();
  void rehash(std::size_t buckets);

  // Slots are plain data: a block is raw storage that slots are written
  // into (or copied into whole), without constructing each first.
  struct FreeBlock {
    void operator()(KeywordSlot* block) const noexcept { ::operator delete(block); }
  };
  using Block = std::unique_ptr<KeywordSlot, FreeBlock>;
  static Block new_block(std::size_t slots);
  std::vector<Block> blocks_;
  std::size_t size_ = 0;
  std::size_t settled_ = 0;  // slots [settled_, size_) are not in the table yet
  std::vector<Bucket> buckets_;  // open addressing, at most half full
  std::vector<std::shared_ptr<const char[]>> arena_;  // shared with copies
  std::size_t own_chunks_ = 0;  // chunks this map allocated (not a copy's inheritance)
  std::size_t arena_left_ = 0;  // room after `arena_next_` in the last chunk, which only this map fills
  char* arena_next_ = nullptr;
};

template <bool Const>
class KeywordCoverageMap::Iterator {
  using Map = std::conditional_t<Const, const KeywordCoverageMap, KeywordCoverageMap>;

 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = KeywordSlot;
  using difference_type = std::ptrdiff_t;
  using reference = std::conditional_t<Const, const KeywordSlot&, KeywordSlot&>;
  using pointer = std::conditional_t<Const, const KeywordSlot*, KeywordSlot*>;

  Iterator() = default;
  Iterator(Map* map, std::size_t index) : map_(map), index_(index) {}
  reference operator*() const { return map_->slot(index_); }
  pointer operator->() const { return &map_->slot(index_); }
  Iterator& operator++() {
    ++index_;
    return *this;
  }
  Iterator operator++(int) {
    Iterator before = *this;
    ++index_;
    return before;
  }
  friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

 private:
  Map* map_ = nullptr;
  std::size_t index_ = 0;
};

inline KeywordCoverageMap::const_iterator KeywordCoverageMap::begin() const { return {this, 0}; }
inline KeywordCoverageMap::const_iterator KeywordCoverageMap::end() const { return {this, size_}; }
inline KeywordCoverageMap::iterator KeywordCoverageMap::begin() { return {this, 0}; }
inline KeywordCoverageMap::iterator KeywordCoverageMap::end() { return {this, size_}; }

/// Stage 4: deepest paths first, a Keyword or Node entry with Both becomes
/// NeedsValid when it has Keyword entries strictly below it and all of them
/// are NeedsValid.
void promote_satisfiability(KeywordCoverageMap& map);

/// Each of the first `early_entries` entries (those the early writers made
/// before the builder's walk) that lies below an Unsupported NotChecked
/// entry the walk made after them (a path that continues it after a "/")
/// becomes Unsupported NotChecked too: what only a keyword that is never
/// evaluated leads to is never evaluated either. The walk itself enters
/// nothing below such a keyword, so only those entries need the check.
void mark_below_unchecked(KeywordCoverageMap& map, std::size_t early_entries);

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
