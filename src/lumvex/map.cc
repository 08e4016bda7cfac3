// The keyword coverage map's table operations, the covered rule, and the two
// map-wide stages that follow the builder: satisfiability promotion (stage 4)
// and the untraceable-body mark (stage 6).
//
// Promotion asks, for every Keyword or Node entry with Both, whether the
// Keyword entries strictly below it exist and are all NeedsValid. A path Q is
// below P exactly when P is on Q's chain of nearest ancestors that have
// entries (cut Q at its last "/" until a path of the map is found; the root
// "" ends every chain), so the question is answered by folding each entry's
// state into its nearest ancestor, longest paths first: linear in the
// number of entries and their lengths, where the plain reading of the rule is
// quadratic.
//
// Tested by tests/cpp/lumvex/lumvex_map_test.cc.

#include "lumvex/map.h"

#include <algorithm>  // std::max, std::min
#include <bit>        // std::has_single_bit
#include <cstdint>    // std::uint32_t
#include <cstring>    // std::memcpy
#include <memory>     // std::construct_at, std::make_shared_for_overwrite
#include <new>        // operator new
#include <type_traits>  // std::is_trivially_copyable_v
#include <unordered_set>  // std::unordered_set
#include <utility>    // std::exchange

#include "json/pointer.h"
#include "support/panic.h"

namespace varnitel {

namespace {

// Arena chunks double from 1 KiB to 64 KiB: a parameter's map of a dozen
// short paths takes one small chunk, a body's map of thousands a few large
// ones.
constexpr std::size_t kFirstArenaChunk = 1024;
constexpr std::size_t kLastArenaChunk = 64 * 1024;

std::uint64_t load64(const unsigned char* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

std::uint64_t load32(const unsigned char* p) noexcept {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The high and low halves of the full product folded together.
std::uint64_t fold_multiply(std::uint64_t a, std::uint64_t b) noexcept {
  unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Eight bytes a step with one multiplication each; paths are long (tens of
// bytes) and hashed for every insert and every ancestor lookup.
std::uint32_t hash_path(std::string_view path) noexcept {
  constexpr std::uint64_t kSeed = 0x243f6a8885a308d3;
  constexpr std::uint64_t kStep = 0x9e3779b97f4a7c15;
  constexpr std::uint64_t kLast = 0xbf58476d1ce4e5b9;
  const auto* p = reinterpret_cast<const unsigned char*>(path.data());
  std::size_t n = path.size();
  std::uint64_t h = kSeed ^ n;
  std::uint64_t last;
  if (n > 8) {
    const unsigned char* end = p + n;
    for (; end - p > 8; p += 8) h = fold_multiply(h ^ load64(p), kStep);
    last = load64(end - 8);  // overlaps the words already taken
  } else if (n >= 4) {
    last = load32(p) | (load32(p + n - 4) << 32);
  } else if (n > 0) {
    last = p[0] | (std::uint64_t{p[n / 2]} << 8) | (std::uint64_t{p[n - 1]} << 16);
  } else {
    last = 0;
  }
  std::uint64_t h64 = fold_multiply(h ^ last, kLast);
  return static_cast<std::uint32_t>(h64 ^ (h64 >> 32));
}

}  // namespace

KeywordCoverageMap::KeywordCoverageMap(const KeywordCoverageMap& other)
    : fully_covered(other.fully_covered),
      stopped_values(other.stopped_values),
      stops_unheard(other.stops_unheard),
      stop_said(other.stop_said),
      recording(other.recording) {
  *this = other;
}

KeywordCoverageMap& KeywordCoverageMap::operator=(const KeywordCoverageMap& other) {
  if (this == &other) return *this;
  // The copy reads its paths from the other map's chunks and writes new
  // ones into chunks of its own: the other map may still fill its last one.
  arena_ = other.arena_;
  own_chunks_ = 0;
  arena_left_ = 0;
  arena_next_ = nullptr;
  blocks_.clear();
  size_ = 0;
  // Whole blocks at a time: the copy has the same block layout.
  for (std::size_t block = 0; size_ < other.size_; ++block) {
    std::size_t capacity = kFirstBlock << block;
    blocks_.push_back(new_block(capacity));
    std::size_t count = std::min(capacity, other.size_ - size_);
    std::memcpy(static_cast<void*>(blocks_.back().get()), other.blocks_[block].get(), count * sizeof(KeywordSlot));
    size_ += count;
  }
  settled_ = other.settled_;
  buckets_ = other.buckets_;
  fully_covered = other.fully_covered;
  stopped_values = other.stopped_values;
  stops_unheard = other.stops_unheard;
  stop_said = other.stop_said;
  recording = other.recording;
  if (recording) recording->forget_locations();  // they name the other map's entries
  return *this;
}

KeywordCoverageMap& KeywordCoverageMap::operator=(KeywordCoverageMap&& other) noexcept {
  if (this == &other) return *this;
  // The moved-from map is left empty, as a moved-from container would be.
  blocks_ = std::move(other.blocks_);
  size_ = std::exchange(other.size_, 0);
  settled_ = std::exchange(other.settled_, 0);
  buckets_ = std::move(other.buckets_);
  arena_ = std::move(other.arena_);
  own_chunks_ = std::exchange(other.own_chunks_, 0);
  arena_left_ = std::exchange(other.arena_left_, 0);
  arena_next_ = std::exchange(other.arena_next_, nullptr);
  fully_covered = other.fully_covered;
  stopped_values = other.stopped_values;
  stops_unheard = other.stops_unheard;
  stop_said = other.stop_said;
  recording = std::exchange(other.recording, std::nullopt);
  other.blocks_.clear();
  other.buckets_.clear();
  other.arena_.clear();
  return *this;
}

std::string_view KeywordCoverageMap::store(std::string_view path) {
  if (path.empty()) return {};
  if (path.size() > arena_left_) {
    std::size_t chunk = std::min(kLastArenaChunk, kFirstArenaChunk << std::min<std::size_t>(own_chunks_++, 16));
    std::size_t size = std::max(chunk, path.size());
    std::shared_ptr<char[]> fresh = std::make_shared_for_overwrite<char[]>(size);
    arena_next_ = fresh.get();
    arena_.push_back(std::move(fresh));
    arena_left_ = size;
  }
  std::memcpy(arena_next_, path.data(), path.size());
  std::string_view stored(arena_next_, path.size());
  arena_next_ += path.size();
  arena_left_ -= path.size();
  return stored;
}

static_assert(std::is_trivially_copyable_v<KeywordSlot> && std::is_trivially_destructible_v<KeywordSlot>);

KeywordCoverageMap::Block KeywordCoverageMap::new_block(std::size_t slots) {
  return Block(static_cast<KeywordSlot*>(::operator new(slots * sizeof(KeywordSlot))));
}

KeywordSlot& KeywordCoverageMap::append(std::string_view path, KeywordEntry entry) {
  std::size_t j = size_ + kFirstBlock;
  // The next block starts here, unless settling left it from before.
  if (std::has_single_bit(j) && static_cast<std::size_t>(std::bit_width(j)) - 1 - kFirstBlockBits == blocks_.size())
    blocks_.push_back(new_block(j));
  KeywordSlot& slot = *std::construct_at(locate(size_), KeywordSlot{store(path), entry});
  ++size_;
  return slot;
}

std::size_t KeywordCoverageMap::bucket_of(std::string_view path, std::uint32_t hash) const {
  std::size_t mask = buckets_.size() - 1;
  std::size_t at = hash & mask;
  for (;;) {
    const Bucket& b = buckets_[at];
    if (b.index_plus_one == 0) return at;
    if (b.hash == hash && locate(b.index_plus_one - 1)->path == path) return at;
    at = (at + 1) & mask;
  }
}

void KeywordCoverageMap::grow() { rehash(buckets_.empty() ? 16 : buckets_.size() * 2); }

void KeywordCoverageMap::rehash(std::size_t size) {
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

void KeywordCoverageMap::append_unsettled(std::string_view path, EntryKind kind, std::uint8_t satisfiability) {
  KeywordEntry entry;
  entry.kind = kind;
  entry.satisfiability = satisfiability;
  recording.reset();
  append(path, entry);
}

void KeywordCoverageMap::settle() {
  if (settled_ == size_) return;
  // Room for every slot at most half full, as if each had been inserted.
  std::size_t wanted = buckets_.empty() ? 16 : buckets_.size();
  while (2 * size_ > wanted) wanted *= 2;
  if (wanted != buckets_.size()) rehash(wanted);
  // Later duplicates go; the slots after them move up in order.
  std::size_t kept = settled_;
  for (std::size_t i = settled_; i < size_; ++i) {
    KeywordSlot& slot = *locate(i);
    std::uint32_t hash = hash_path(slot.path);
    Bucket& b = buckets_[bucket_of(slot.path, hash)];
    if (b.index_plus_one != 0) continue;
    if (kept != i) *locate(kept) = slot;
    ++kept;
    b = {hash, static_cast<std::uint32_t>(kept)};
  }
  size_ = kept;
  settled_ = kept;
}

std::optional<KeywordEntry> KeywordCoverageMap::insert(std::string_view path, KeywordEntry entry) {
  settle();
  recording.reset();
  if (2 * (size_ + 1) > buckets_.size()) grow();
  std::uint32_t hash = hash_path(path);
  Bucket& b = buckets_[bucket_of(path, hash)];
  if (b.index_plus_one != 0) {
    KeywordEntry& stored = locate(b.index_plus_one - 1)->entry;
    KeywordEntry previous = stored;
    stored = entry;
    return previous;
  }
  append(path, entry);
  settled_ = size_;
  b = {hash, static_cast<std::uint32_t>(size_)};
  return std::nullopt;
}

void KeywordCoverageMap::insert_if_absent(std::string_view path, EntryKind kind, std::uint8_t satisfiability) {
  settle();
  recording.reset();
  if (2 * (size_ + 1) > buckets_.size()) grow();
  std::uint32_t hash = hash_path(path);
  Bucket& b = buckets_[bucket_of(path, hash)];
  if (b.index_plus_one != 0) return;
  KeywordEntry entry;
  entry.kind = kind;
  entry.satisfiability = satisfiability;
  append(path, entry);
  settled_ = size_;
  b = {hash, static_cast<std::uint32_t>(size_)};
}

std::ptrdiff_t KeywordCoverageMap::index_of(std::string_view path) const {
  if (settled_ != size_) panic("keyword map looked up before settling");
  if (buckets_.empty()) return -1;
  const Bucket& b = buckets_[bucket_of(path, hash_path(path))];
  return static_cast<std::ptrdiff_t>(b.index_plus_one) - 1;
}

const KeywordEntry* KeywordCoverageMap::find(std::string_view path) const {
  std::ptrdiff_t at = index_of(path);
  return at < 0 ? nullptr : &locate(static_cast<std::size_t>(at))->entry;
}

KeywordEntry* KeywordCoverageMap::find(std::string_view path) {
  std::ptrdiff_t at = index_of(path);
  return at < 0 ? nullptr : &locate(static_cast<std::size_t>(at))->entry;
}

std::vector<std::string> KeywordCoverageMap::paths() const {
  std::vector<std::string> out;
  out.reserve(size_);
  for (const KeywordSlot& s : *this) out.emplace_back(s.path);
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
  // Only Keyword and Node entries take part: the others are never promoted
  // and do not count below a path, so an ancestor chain passes over them.
  auto takes_part = [](const KeywordEntry& e) { return e.kind == EntryKind::Keyword || e.kind == EntryKind::Node; };
  constexpr std::uint8_t kKeywordBelow = 1;   // some Keyword entry strictly below
  constexpr std::uint8_t kNotValidBelow = 2;  // some Keyword entry strictly below is not NeedsValid
  constexpr std::uint8_t kTakesPart = 4;
  constexpr std::uint8_t kKeyword = 8;
  constexpr std::uint8_t kBoth = 16;
  constexpr std::uint8_t kNeedsValid = 32;
  // Per slot, in arrays of their own so that the fold below stays in a few
  // cache lines: what the entry is, the nearest path above it with a
  // taking-part entry, and what lies below it.
  std::size_t n = map.size();
  std::vector<std::uint8_t> state(n, 0);
  std::vector<std::uint32_t> parent(n, kNone);
  std::vector<std::uint32_t> length(n, 0);
  std::vector<std::uint32_t> per_length;
  std::size_t i = 0;
  for (const KeywordSlot& slot : map) {
    const KeywordEntry& e = slot.entry;
    if (takes_part(e)) {
      state[i] = kTakesPart | (e.kind == EntryKind::Keyword ? kKeyword : 0) |
                 (e.sat() == Satisfiability::Both ? kBoth : 0) |
                 (e.sat() == Satisfiability::NeedsValid ? kNeedsValid : 0);
      std::string_view path = slot.path;
      length[i] = static_cast<std::uint32_t>(path.size());
      if (path.size() >= per_length.size()) per_length.resize(path.size() + 1, 0);
      ++per_length[path.size()];
    }
    ++i;
  }
  // The search depends only on where it starts (the path cut at its last
  // "/"), and the keywords of one schema sit side by side, so the answer for
  // the previous start is kept.
  std::string_view last_start;
  std::uint32_t last_parent = kNone;
  bool have_last = false;
  i = 0;
  for (const KeywordSlot& slot : map) {
    if ((state[i] & kTakesPart) && !slot.path.empty()) {
      std::size_t cut = slot.path.rfind('/');
      std::string_view start = cut == std::string_view::npos ? std::string_view() : slot.path.substr(0, cut);
      if (!have_last || start != last_start) {
        last_parent = kNone;
        for (std::string_view prefix = start;;) {
          std::ptrdiff_t at = map.index_of(prefix);
          if (at >= 0 && (state[static_cast<std::size_t>(at)] & kTakesPart)) {
            last_parent = static_cast<std::uint32_t>(at);
            break;
          }
          if (prefix.empty()) break;
          cut = prefix.rfind('/');
          prefix = cut == std::string_view::npos ? std::string_view() : prefix.substr(0, cut);
        }
        last_start = start;
        have_last = true;
      }
      parent[i] = last_parent;
    }
    ++i;
  }

  // Longest path first (a path's ancestors are all shorter), so each entry
  // is decided after everything below it, and its own final state is then
  // handed to its nearest ancestor. A counting sort by length.
  std::size_t total = 0;
  for (std::size_t l = per_length.size(); l-- > 0;) {
    std::size_t count = per_length[l];
    per_length[l] = static_cast<std::uint32_t>(total);
    total += count;
  }
  std::vector<std::uint32_t> order(total);
  for (std::size_t k = 0; k < n; ++k)
    if (state[k] & kTakesPart) order[per_length[length[k]]++] = static_cast<std::uint32_t>(k);
  std::vector<std::uint8_t> below(n, 0);
  for (std::uint32_t k : order) {
    std::uint8_t s = state[k];
    if ((s & kBoth) && below[k] == kKeywordBelow) {
      map.slot(k).entry.satisfiability = static_cast<std::uint8_t>(Satisfiability::NeedsValid);
      s = (s & ~kBoth) | kNeedsValid;
    }
    if (parent[k] == kNone) continue;
    std::uint8_t handed = below[k];
    if (s & kKeyword) {
      handed |= kKeywordBelow;
      if (!(s & kNeedsValid)) handed |= kNotValidBelow;
    }
    below[parent[k]] |= handed;
  }
}

void mark_untraceable(KeywordCoverageMap& map) {
  for (auto& [path, entry] : map) entry = KeywordEntry::unsupported(UnsupportedReason::UntraceableMediaType);
}

void mark_below_unchecked(KeywordCoverageMap& map, std::size_t early_entries) {
  auto unchecked = [](const KeywordEntry& entry) {
    return entry.kind == EntryKind::Unsupported && entry.reason() == UnsupportedReason::NotChecked;
  };
  early_entries = std::min(early_entries, map.size());
  std::unordered_set<std::string_view> roots;  // views into the map's arena
  for (std::size_t i = early_entries; i < map.size(); ++i)
    if (const KeywordSlot& slot = map.slot(i); unchecked(slot.entry)) roots.insert(slot.path);
  if (roots.empty()) return;
  for (std::size_t i = 0; i < early_entries; ++i) {
    auto& [path, entry] = map.slot(i);
    if (unchecked(entry)) continue;
    for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
      if (roots.contains(path.substr(0, slash))) {
        entry = KeywordEntry::unsupported(UnsupportedReason::NotChecked);
        break;
      }
    }
  }
}

}  // namespace varnitel
