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
#include <cstdint>    // std::uint32_t
#include <cstring>    // std::memcpy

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

namespace {

constexpr std::size_t kArenaChunk = 16 * 1024;

std::uint32_t hash_path(std::string_view path) noexcept {
  std::size_t h = std::hash<std::string_view>{}(path);  // eight bytes a step
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

}  // namespace

KeywordCoverageMap::KeywordCoverageMap(const KeywordCoverageMap& other)
    : fully_covered(other.fully_covered) {
  *this = other;
}

KeywordCoverageMap& KeywordCoverageMap::operator=(const KeywordCoverageMap& other) {
  if (this == &other) return *this;
  // One arena chunk holds every path of the copy.
  std::size_t bytes = 0;
  for (const KeywordSlot& s : other.slots_) bytes += s.path.size();
  arena_.clear();
  arena_left_ = 0;
  arena_next_ = nullptr;
  if (bytes > 0) {
    arena_.push_back(std::make_unique<char[]>(bytes));
    arena_next_ = arena_.back().get();
    arena_left_ = bytes;
  }
  slots_.clear();
  for (const KeywordSlot& s : other.slots_) slots_.push_back({store(s.path), s.entry});
  buckets_ = other.buckets_;
  fully_covered = other.fully_covered;
  return *this;
}

std::string_view KeywordCoverageMap::store(std::string_view path) {
  if (path.empty()) return {};
  if (path.size() > arena_left_) {
    std::size_t size = std::max(kArenaChunk, path.size());
    arena_.push_back(std::make_unique<char[]>(size));
    arena_next_ = arena_.back().get();
    arena_left_ = size;
  }
  std::memcpy(arena_next_, path.data(), path.size());
  std::string_view stored(arena_next_, path.size());
  arena_next_ += path.size();
  arena_left_ -= path.size();
  return stored;
}

std::size_t KeywordCoverageMap::bucket_of(std::string_view path, std::uint32_t hash) const {
  std::size_t mask = buckets_.size() - 1;
  std::size_t at = hash & mask;
  for (;;) {
    const Bucket& b = buckets_[at];
    if (b.index_plus_one == 0) return at;
    if (b.hash == hash && slots_[b.index_plus_one - 1].path == path) return at;
    at = (at + 1) & mask;
  }
}

void KeywordCoverageMap::grow() {
  std::size_t size = buckets_.empty() ? 16 : buckets_.size() * 2;
  std::vector<Bucket> old = std::move(buckets_);
  buckets_.assign(size, Bucket{});
  std::size_t mask = size - 1;
  for (const Bucket& b : old) {
    if (b.index_plus_one == 0) continue;
    std::size_t at = b.hash & mask;
    while (buckets_[at].index_plus_one != 0) at = (at + 1) & mask;
    buckets_[at] = b;
  }
}

std::optional<KeywordEntry> KeywordCoverageMap::insert(std::string_view path, KeywordEntry entry) {
  if (2 * (slots_.size() + 1) > buckets_.size()) grow();
  std::uint32_t hash = hash_path(path);
  Bucket& b = buckets_[bucket_of(path, hash)];
  if (b.index_plus_one != 0) {
    KeywordEntry& stored = slots_[b.index_plus_one - 1].entry;
    KeywordEntry previous = stored;
    stored = entry;
    return previous;
  }
  slots_.push_back({store(path), entry});
  b = {hash, static_cast<std::uint32_t>(slots_.size())};
  return std::nullopt;
}

void KeywordCoverageMap::insert_if_absent(std::string_view path, EntryKind kind, std::uint8_t satisfiability) {
  if (2 * (slots_.size() + 1) > buckets_.size()) grow();
  std::uint32_t hash = hash_path(path);
  Bucket& b = buckets_[bucket_of(path, hash)];
  if (b.index_plus_one != 0) return;
  KeywordEntry entry;
  entry.kind = kind;
  entry.satisfiability = satisfiability;
  slots_.push_back({store(path), entry});
  b = {hash, static_cast<std::uint32_t>(slots_.size())};
}

std::ptrdiff_t KeywordCoverageMap::index_of(std::string_view path) const {
  if (buckets_.empty()) return -1;
  const Bucket& b = buckets_[bucket_of(path, hash_path(path))];
  return static_cast<std::ptrdiff_t>(b.index_plus_one) - 1;
}

const KeywordEntry* KeywordCoverageMap::find(std::string_view path) const {
  std::ptrdiff_t at = index_of(path);
  return at < 0 ? nullptr : &slots_[static_cast<std::size_t>(at)].entry;
}

KeywordEntry* KeywordCoverageMap::find(std::string_view path) {
  std::ptrdiff_t at = index_of(path);
  return at < 0 ? nullptr : &slots_[static_cast<std::size_t>(at)].entry;
}

std::vector<std::string> KeywordCoverageMap::paths() const {
  std::vector<std::string> out;
  out.reserve(slots_.size());
  for (const KeywordSlot& s : slots_) out.emplace_back(s.path);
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
  // Slot position to item number; kNone for slots that take no part.
  std::vector<std::uint32_t> item_of(map.size(), kNone);
  for (std::size_t i = 0; i < map.size(); ++i) {
    KeywordSlot& slot = map.slot(i);
    if (!takes_part(slot.entry)) continue;
    item_of[i] = static_cast<std::uint32_t>(items.size());
    items.push_back({slot.path, &slot.entry});
  }

  std::uint32_t deepest = 0;
  for (auto& item : items) {
    item.pieces = static_cast<std::uint32_t>(std::count(item.path.begin(), item.path.end(), '/'));
    deepest = std::max(deepest, item.pieces);
    std::string_view prefix = item.path;
    while (!prefix.empty()) {
      std::size_t cut = prefix.rfind('/');
      prefix = cut == std::string_view::npos ? std::string_view() : prefix.substr(0, cut);
      std::ptrdiff_t at = map.index_of(prefix);
      if (at >= 0 && item_of[static_cast<std::size_t>(at)] != kNone) {
        item.parent = item_of[static_cast<std::size_t>(at)];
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
