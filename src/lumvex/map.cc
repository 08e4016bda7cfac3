// The keyword coverage map's table operations, the covered rule, and the two
// map-wide stages that follow the builder: satisfiability promotion (stage 4)
// and the untraceable-body mark (stage 6).
//
// Promotion asks, for every Keyword or Node entry with Both, whether the
// Keyword entries strictly below it exist and are all NeedsValid. A path Q is
// below P exactly when P is on Q's chain of nearest ancestors that have
// entries (cut Q at its last "/" until a path of the map is found; the root
// "" ends every chain), so the question is answered by folding each entry's
// state into its nearest ancestor, deepest entries first: linear in the
// number of entries and their lengths, where the plain reading of the rule is
// quadratic.
//
// Tested by tests/cpp/lumvex/lumvex_map_test.cc.

#include "lumvex/map.h"

#include <algorithm>  // std::count, std::max
#include <cstdint>    // std::uintptr_t

#include "json/pointer.h"

namespace varnitel {

bool is_covered(const KeywordEntry& entry) noexcept {
  switch (entry.kind) {
    case EntryKind::Unsupported:
      return false;
    case EntryKind::Example:
      return entry.valid > 0 && entry.invalid > 0;
    default:
      break;
  }
  switch (entry.sat()) {
    case Satisfiability::NeedsValid:
      return entry.valid > 0;
    case Satisfiability::NeedsInvalid:
      return entry.invalid > 0;
    default:
      return entry.valid > 0 && entry.invalid > 0;
  }
}

std::optional<KeywordEntry> KeywordCoverageMap::insert(std::string path, KeywordEntry entry) {
  auto [it, inserted] = entries_.try_emplace(std::move(path), entry);
  if (inserted) return std::nullopt;
  KeywordEntry previous = it->second;
  it->second = entry;
  return previous;
}

void KeywordCoverageMap::insert_if_absent(std::string_view path, EntryKind kind, std::uint8_t satisfiability) {
  // One hash per call: most paths are new, so the key is made up front and
  // dropped again when the path is present.
  KeywordEntry entry;
  entry.kind = kind;
  entry.satisfiability = satisfiability;
  entries_.try_emplace(std::string(path), entry);
}

const KeywordEntry* KeywordCoverageMap::find(std::string_view path) const {
  auto it = entries_.find(path);
  return it == entries_.end() ? nullptr : &it->second;
}

KeywordEntry* KeywordCoverageMap::find(std::string_view path) {
  auto it = entries_.find(path);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> KeywordCoverageMap::paths() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [path, entry] : entries_) out.push_back(path);
  return out;
}

std::string join_pointer(std::string_view path, std::string_view token) {
  std::string out;
  out.reserve(path.size() + token.size() + 1);
  out.append(path);
  out += '/';
  write_pointer_token(out, token);
  return out;
}

namespace {

// Entry address to item number, linear probing over a power-of-two table at
// most half full.
class EntryIndex {
 public:
  explicit EntryIndex(std::size_t count) {
    std::size_t size = 16;
    while (size < 2 * count) size <<= 1;
    slots_.assign(size, {nullptr, 0});
    mask_ = size - 1;
  }
  void add(const KeywordEntry* entry, std::uint32_t item) {
    std::size_t at = slot_of(entry);
    while (slots_[at].entry != nullptr) at = (at + 1) & mask_;
    slots_[at] = {entry, item};
  }
  std::uint32_t find(const KeywordEntry* entry) const {
    std::size_t at = slot_of(entry);
    while (slots_[at].entry != entry) at = (at + 1) & mask_;  // every entry of the map was added
    return slots_[at].item;
  }

 private:
  struct Slot {
    const KeywordEntry* entry;
    std::uint32_t item;
  };
  std::size_t slot_of(const KeywordEntry* entry) const {
    auto bits = reinterpret_cast<std::uintptr_t>(entry);
    return static_cast<std::size_t>((bits >> 4) * 0x9E3779B97F4A7C15ULL >> 20) & mask_;
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

}  // namespace

void promote_satisfiability(KeywordCoverageMap& map) {
  constexpr std::uint32_t kNone = UINT32_MAX;
  struct Item {
    std::string_view path;
    KeywordEntry* entry;
    std::uint32_t parent = kNone;   // the nearest path above it with a Keyword or Node entry
    std::uint32_t pieces = 0;       // "/" count
    bool keyword_below = false;     // some Keyword entry strictly below
    bool not_valid_below = false;   // some Keyword entry strictly below is not NeedsValid
  };
  // Only Keyword and Node entries take part: the others are never promoted
  // and do not count below a path, so an ancestor chain passes over them.
  auto takes_part = [](const KeywordEntry& e) { return e.kind == EntryKind::Keyword || e.kind == EntryKind::Node; };
  std::vector<Item> items;
  items.reserve(map.size());
  for (auto& [path, entry] : map)
    if (takes_part(entry)) items.push_back({path, &entry});
  // An ancestor is found in the map as an entry address; this open-addressed
  // table leads from the address to its item without hashing the path again.
  EntryIndex index(items.size());
  for (std::uint32_t i = 0; i < items.size(); ++i) index.add(items[i].entry, i);

  std::uint32_t deepest = 0;
  for (auto& item : items) {
    item.pieces = static_cast<std::uint32_t>(std::count(item.path.begin(), item.path.end(), '/'));
    deepest = std::max(deepest, item.pieces);
    std::string_view prefix = item.path;
    while (!prefix.empty()) {
      std::size_t cut = prefix.rfind('/');
      prefix = cut == std::string_view::npos ? std::string_view() : prefix.substr(0, cut);
      const KeywordEntry* found = map.find(prefix);
      if (found != nullptr && takes_part(*found)) {
        item.parent = index.find(found);
        break;
      }
    }
  }

  // Deepest first (by "/" count; a path's ancestors all have fewer), so each
  // entry is decided after everything below it, and its own final state is
  // then handed to its nearest ancestor.
  std::vector<std::vector<std::uint32_t>> by_depth(deepest + 1);
  for (std::uint32_t i = 0; i < items.size(); ++i) by_depth[items[i].pieces].push_back(i);
  for (std::uint32_t depth = deepest + 1; depth-- > 0;) {
    for (std::uint32_t i : by_depth[depth]) {
      Item& item = items[i];
      KeywordEntry& e = *item.entry;
      bool eligible = e.sat() == Satisfiability::Both;
      if (eligible && item.keyword_below && !item.not_valid_below)
        e.satisfiability = static_cast<std::uint8_t>(Satisfiability::NeedsValid);
      if (item.parent == kNone) continue;
      Item& parent = items[item.parent];
      bool keyword = e.kind == EntryKind::Keyword;
      parent.keyword_below = parent.keyword_below || item.keyword_below || keyword;
      parent.not_valid_below = parent.not_valid_below || item.not_valid_below ||
                               (keyword && e.sat() != Satisfiability::NeedsValid);
    }
  }
}

void mark_untraceable(KeywordCoverageMap& map) {
  for (auto& [path, entry] : map) entry = KeywordEntry::unsupported(UnsupportedReason::UntraceableMediaType);
}

}  // namespace varnitel
