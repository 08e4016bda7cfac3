// The evaluation memo: entries and their conditions, the evaluations in
// progress, instance path numbers, trace records and walk flags.

#include "validator/evaluation_memo.h"

#include <algorithm>  // std::sort, std::unique, std::binary_search, std::max, std::make_heap, ...
#include <atomic>     // std::atomic
#include <cstring>    // std::memcmp
#include <deque>      // std::deque
#include <functional>  // std::hash
#include <optional>   // std::optional

#include "support/saturating.h"
#include "validator/keywords/evaluation_model.h"

namespace varnitel {

namespace {

// An entry's pairs are kept as identities with the stack in the low bit;
// every identity is an object's address, so the bit is free.
std::uintptr_t tag_of(int stack, const void* identity) noexcept {
  return reinterpret_cast<std::uintptr_t>(identity) | static_cast<std::uintptr_t>(stack);
}
int stack_of_tag(std::uintptr_t tag) noexcept { return static_cast<int>(tag & 1); }
const void* identity_of_tag(std::uintptr_t tag) noexcept {
  return reinterpret_cast<const void*>(tag & ~std::uintptr_t{1});
}

// The seed is mixed before the value joins it: a key of two addresses
// (a node, an instance) would otherwise hash by their exclusive or, which
// the nodes and the items of an array, each a stride apart, share by the
// thousand.
std::size_t mix(std::size_t seed, std::size_t value) noexcept {
  std::uint64_t h = seed * 0xBF58476D1CE4E5B9ull;
  h = ((h ^ (h >> 31)) ^ value) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

// How many entries a key keeps (evaluations under different conditions).
constexpr std::uint32_t kEntriesPerKey = 4;

// What a member of a hash table costs besides itself: its node's link and
// hash, and its share of the buckets.
constexpr std::uint64_t kTableMemberBytes = 4 * sizeof(void*);

// The places whose counts survive a fresh start: those that spent at least
// this much. Few can (the run's budget bounds their sum), and a place whose
// work outruns what it may spend is one of them long before it stops.
constexpr std::uint64_t kPlaceKeptSteps = std::uint64_t{1} << 16;

// Whether `held` is `instance`'s value: the same bits, and so the same
// share of a string, array or object (the holder keeps it alive, so a
// value made later cannot take its address).
bool same_value(const Json& held, const Json& instance) noexcept {
  return std::memcmp(static_cast<const void*>(&held), static_cast<const void*>(&instance), sizeof(Json)) == 0;
}

// Numbers for memos, so that a frame's cached path number is read only by
// the memo that gave it.
std::uint32_t next_owner() noexcept {
  static std::atomic<std::uint32_t> next{1};
  std::uint32_t owner = next.fetch_add(1, std::memory_order_relaxed);
  if (owner == 0) owner = next.fetch_add(1, std::memory_order_relaxed);
  return owner;
}

void sort_unique(std::vector<std::uintptr_t>& values, std::size_t from) {
  std::sort(values.begin() + static_cast<std::ptrdiff_t>(from), values.end());
  values.erase(std::unique(values.begin() + static_cast<std::ptrdiff_t>(from), values.end()), values.end());
}

// Makes the pairs an evaluation in progress relied on (from `start`)
// unique once they have doubled since last time (`unique`: their count
// then): an evaluation that meets the same pairs again and again (every
// query and every entry it uses adds its pairs) holds each a bounded number
// of times.
void bound_pairs(std::vector<std::uintptr_t>& pairs, std::uint32_t start, std::uint32_t& unique) {
  if (pairs.size() - start <= 2 * std::size_t{unique} + 64) [[likely]]
    return;
  sort_unique(pairs, start);
  unique = static_cast<std::uint32_t>(pairs.size() - start);
}

}  // namespace

std::size_t EvaluationMemo::KeyHash::operator()(const Key& key) const noexcept {
  std::size_t h = mix(reinterpret_cast<std::uintptr_t>(key.unit), reinterpret_cast<std::uintptr_t>(key.instance));
  return mix(h, (static_cast<std::size_t>(key.path) << 2) | static_cast<std::size_t>(key.kind));
}

std::size_t EvaluationMemo::PlaceKeyHash::operator()(const PlaceKey& key) const noexcept {
  return mix(reinterpret_cast<std::uintptr_t>(key.instance), key.path);
}

std::size_t EvaluationMemo::PathKeyHash::operator()(const PathKey& key) const noexcept {
  std::size_t h = mix(key.parent, key.is_index ? key.index : std::hash<std::string_view>()(key.name));
  return mix(h, key.is_index ? 1 : 2);
}

std::size_t EvaluationMemo::Recording::ItemKeyHash::operator()(const ItemKey& key) const noexcept {
  return mix(mix(reinterpret_cast<std::uintptr_t>(key.keyword), key.path), static_cast<std::size_t>(key.outcome));
}

EvaluationMemo::EvaluationMemo(ValidationContext& context)
    : context_(context),
      owner_(next_owner()),
      max_bytes_(context.memo_max_bytes_),
      wake_at_(context.memo_wake_at_),
      run_wake_at_(context.memo_wake_at_),
      awake_(wake_at_ == 0) {
  if (awake_) context_.memo_woke();
}

EvaluationMemo::~EvaluationMemo() = default;

// --- entries ------------------------------------------------------------

bool EvaluationMemo::first_visit(const Key& key) {
  if (!awake_) {
    if (key.instance != dormant_at_) {
      dormant_at_ = key.instance;
      dormant_run_ = 0;
      run_wake_at_ = context_.memo_wake_at_;
      run_raised_ = false;
    }
    ++dormant_run_;
    if (++dormant_visits_ < wake_at_ && dormant_run_ < run_wake_at_) [[likely]]
      return true;
    if (!wakes()) return true;
    awake_ = true;
    context_.memo_woke();
    if (context_.budget_exhausted()) return true;  // the run ends here: evaluated as asleep
  }
  // A full memo starts afresh; one that cannot (it kept nothing since it
  // last did) notes nothing: the visit goes on to what it kept, or to an
  // evaluation charged as usual.
  if (full() && !start_afresh()) return false;
  std::uintptr_t unit = reinterpret_cast<std::uintptr_t>(key.unit) ^ static_cast<std::uintptr_t>(key.kind);
  auto instance = reinterpret_cast<std::uintptr_t>(key.instance);
  if (2 * (visited_count_ + 1) > visited_.size()) {
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> old = std::move(visited_);
    visited_.assign(old.empty() ? 64 : 2 * old.size(), {0, 0});
    std::size_t mask = visited_.size() - 1;
    for (const auto& pair : old) {
      if (pair.first == 0) continue;
      std::size_t at = mix(pair.first, pair.second) & mask;
      while (visited_[at].first != 0) at = (at + 1) & mask;
      visited_[at] = pair;
    }
    keep_bytes((visited_.size() - old.size()) * sizeof(visited_[0]));
  }
  std::size_t mask = visited_.size() - 1;
  for (std::size_t at = mix(unit, instance) & mask;; at = (at + 1) & mask) {
    if (visited_[at].first == 0) {
      visited_[at] = {unit, instance};
      ++visited_count_;
      return true;
    }
    if (visited_[at].first == unit && visited_[at].second == instance) return false;
  }
}

bool EvaluationMemo::wakes() {
  // Once each: the instance's values raise the count of the run's visits
  // that wakes the memo, and one value's raise the count of visits at its
  // address in a row (a place whose paths multiply wakes it after work its
  // own values bound, however many values lie outside it).
  if (dormant_visits_ >= wake_at_ && !wake_raised_) {
    wake_raised_ = true;
    wake_at_ += kMemoVisitsPerValue * context_.instance_values();
  }
  if (dormant_visits_ >= wake_at_) return true;
  if (dormant_run_ >= run_wake_at_ && !run_raised_) {
    run_raised_ = true;
    run_wake_at_ += kMemoVisitsPerValue * context_.values_of(*dormant_at_);
  }
  return dormant_run_ >= run_wake_at_;
}

std::size_t EvaluationMemo::position(int stack, const void* identity, const Json* instance) const {
  const std::vector<ValidationContext::Pair>* pairs = context_.stack_of(stack);
  if (pairs == nullptr) return 0;
  // The pairs of `instance` are the top of the stack.
  for (std::size_t i = pairs->size(); i-- > 0 && (*pairs)[i].second == instance;)
    if ((*pairs)[i].first == identity) return i;
  return pairs->size();
}

void EvaluationMemo::take_pairs_of(const Json* instance) {
  here_.clear();
  for (int stack = 0; stack < 2; ++stack) {
    const std::vector<ValidationContext::Pair>* pairs = context_.stack_of(stack);
    if (pairs == nullptr) continue;
    for (std::size_t i = pairs->size(); i-- > 0 && (*pairs)[i].second == instance;)
      here_.emplace_back(tag_of(stack, (*pairs)[i].first), static_cast<std::uint32_t>(i));
  }
  std::sort(here_.begin(), here_.end());
}

bool EvaluationMemo::usable(const Entry& entry) const {
  // One level more than the deepest entered: a node of "type" alone asks
  // whether it could enter one without entering it.
  if (entry.met_bound ? context_.depth_ != entry.depth : context_.depth_ + entry.reach + 1 > context_.max_depth_)
    return false;
  // The entry's pairs and those here are sorted by tag: one merge each.
  auto here = here_.begin();
  for (std::uint32_t i = 0; i < entry.found_size; ++i) {
    std::uintptr_t tag = pairs_[entry.found_at + i];
    while (here != here_.end() && here->first < tag) ++here;
    if (here == here_.end() || here->first != tag) return false;
  }
  here = here_.begin();
  for (std::uint32_t i = 0; i < entry.pushed_size && here != here_.end(); ++i) {
    std::uintptr_t tag = pairs_[entry.pushed_at + i];
    while (here != here_.end() && here->first < tag) ++here;
    if (here != here_.end() && here->first == tag) return false;
  }
  return true;
}

void EvaluationMemo::pass_pairs(const Entry& entry, const Json* instance) {
  // An evaluation that will keep no entry (the memo is or was full while
  // it was open) relies on nothing that matters.
  if (frames_.empty() || frames_.back().instance != instance || !frames_.back().keeps || full()) return;
  Frame& frame = frames_.back();
  // Each pair the entry found is here: usable checked it.
  auto here = here_.begin();
  for (std::uint32_t i = 0; i < entry.found_size; ++i) {
    std::uintptr_t tag = pairs_[entry.found_at + i];
    while (here->first < tag) ++here;
    if (here->second < frame.heights[stack_of_tag(tag)]) found_.push_back(tag);
  }
  pushed_.insert(pushed_.end(), pairs_.begin() + entry.pushed_at, pairs_.begin() + entry.pushed_at + entry.pushed_size);
  bound_pairs(found_, frame.found_start, frame.found_unique);
  bound_pairs(pushed_, frame.pushed_start, frame.pushed_unique);
}

const EvaluationMemo::Entry* EvaluationMemo::find(const Key& key, const Json& instance) {
  auto head = heads_.find(key);
  if (head == heads_.end()) return nullptr;
  bool taken = false;
  for (std::uint32_t at = head->second; at != kNone; at = entries_[at].next) {
    const Entry& entry = entries_[at];
    if (!same_value(entry.held, instance)) continue;
    if (!taken && entry.found_size + entry.pushed_size > 0) {
      take_pairs_of(&instance);
      taken = true;
    }
    if (!usable(entry)) continue;
    context_.peak_ = std::max(context_.peak_, context_.depth_ + entry.reach);
    if (entry.met_bound) context_.depth_exceeded_ = true;
    pass_pairs(entry, &instance);
    context_.add_steps(1);
    return &entry;
  }
  return nullptr;
}

bool EvaluationMemo::open(const Json& instance, std::uint32_t path) {
  context_.add_steps(1);
  Place* place = place_of(instance, path);
  charge_place(place, 1);
  if (full()) return false;
  std::uint32_t heights[2] = {0, 0};
  for (int stack = 0; stack < 2; ++stack)
    if (const auto* pairs = context_.stack_of(stack)) heights[stack] = static_cast<std::uint32_t>(pairs->size());
  frames_.push_back(Frame{&instance,
                          place,
                          {heights[0], heights[1]},
                          static_cast<std::uint32_t>(found_.size()),
                          static_cast<std::uint32_t>(pushed_.size()),
                          context_.depth_,
                          context_.peak_,
                          context_.depth_exceeded_,
                          true,
                          0,
                          0});
  context_.peak_ = context_.depth_;
  context_.depth_exceeded_ = false;
  return true;
}

EvaluationMemo::Entry* EvaluationMemo::close(const Key& key, const Json& instance, Decision result, std::uint32_t record,
                                             const Key* also) {
  Frame frame = frames_.back();
  frames_.pop_back();
  std::uint32_t reach = context_.peak_ - frame.depth;
  bool met_bound = context_.depth_exceeded_;
  context_.peak_ = std::max(frame.saved_peak, context_.peak_);
  context_.depth_exceeded_ = frame.saved_exceeded || met_bound;

  sort_unique(found_, frame.found_start);
  sort_unique(pushed_, frame.pushed_start);
  // A memo that filled up meanwhile keeps no entry; the pairs still pass
  // to the enclosing evaluation.
  const bool keeps = frame.keeps && !full();
  Entry entry;
  if (keeps) {
    entry.held = instance;
    entry.depth = frame.depth;
    entry.reach = reach;
    entry.met_bound = met_bound;
    entry.valid = result != Decision::Fails;
    entry.undecided = result == Decision::Undecided;
    std::size_t capacity = pairs_.capacity();
    entry.found_at = static_cast<std::uint32_t>(pairs_.size());
    entry.found_size = static_cast<std::uint32_t>(found_.size() - frame.found_start);
    pairs_.insert(pairs_.end(), found_.begin() + frame.found_start, found_.end());
    entry.pushed_at = static_cast<std::uint32_t>(pairs_.size());
    entry.pushed_size = static_cast<std::uint32_t>(pushed_.size() - frame.pushed_start);
    pairs_.insert(pairs_.end(), pushed_.begin() + frame.pushed_start, pushed_.end());
    grown(pairs_, capacity);
    // The place pays for what it keeps by its own size, not by the growth
    // of the memo's tables it happens to cause.
    std::uint64_t kept = (also != nullptr ? 2 : 1) * (sizeof(Entry) + kTableMemberBytes) +
                         (std::uint64_t{entry.found_size} + entry.pushed_size) * sizeof(std::uintptr_t);
    charge_place(frame.place, kept / kMemoBytesPerStep);
  }

  // What this evaluation relied on, the enclosing one at the same instance
  // relied on too: its pushes stay as they are, and of the pairs it found
  // those pushed before the enclosing one began.
  if (!frames_.empty() && frames_.back().instance == frame.instance) {
    const Frame& outer = frames_.back();
    std::size_t kept = frame.found_start;
    for (std::size_t i = frame.found_start; i < found_.size(); ++i) {
      std::uintptr_t tag = found_[i];
      if (position(stack_of_tag(tag), identity_of_tag(tag), frame.instance) < outer.heights[stack_of_tag(tag)])
        found_[kept++] = tag;
    }
    found_.resize(kept);
  } else {
    found_.resize(frame.found_start);
    pushed_.resize(frame.pushed_start);
  }

  if (!keeps) return nullptr;
  if (also != nullptr) keep(*also, entry);
  entry.record = record;
  return &entries_[keep(key, std::move(entry))];
}

std::uint32_t EvaluationMemo::keep(const Key& key, Entry entry) {
  auto index = static_cast<std::uint32_t>(entries_.size());
  std::size_t capacity = entries_.capacity();
  entries_.push_back(std::move(entry));
  grown(entries_, capacity);
  auto [head, inserted] = heads_.try_emplace(key, index);
  if (inserted) keep_bytes(kTableMemberBytes + sizeof(*head));
  if (!inserted) {
    entries_[index].next = head->second;
    head->second = index;
    // A key keeps its newest few entries.
    std::uint32_t at = index;
    for (std::uint32_t n = 1; n < kEntriesPerKey && entries_[at].next != kNone; ++n) at = entries_[at].next;
    entries_[at].next = kNone;
  }
  return index;
}

// --- instance paths -----------------------------------------------------

std::uint32_t EvaluationMemo::add_path(const PathKey& key) {
  if (paths_.empty()) {
    paths_.push_back({});  // 0: no path
    paths_.push_back({});  // 1: the root
  }
  auto [found, inserted] = path_ids_.try_emplace(key, static_cast<std::uint32_t>(paths_.size()));
  if (inserted) {
    std::size_t capacity = paths_.capacity();
    paths_.push_back(PathNode{key.parent, key.is_index, key.index, key.name});
    grown(paths_, capacity);
    keep_bytes(kTableMemberBytes + sizeof(*found));
  }
  return found->second;
}

std::uint32_t EvaluationMemo::path_id(const LazyLocation& location) {
  if (location.is_root()) return 1;
  if (std::uint32_t id = location.memo_path(owner_)) return id;
  std::vector<const LazyLocation*> chain;
  const LazyLocation* frame = &location;
  while (!frame->is_root() && frame->memo_path(owner_) == 0) {
    chain.push_back(frame);
    frame = frame->parent();
  }
  std::uint32_t id = frame->is_root() ? 1 : frame->memo_path(owner_);
  for (std::size_t i = chain.size(); i-- > 0;) {
    const LazyLocation& step = *chain[i];
    id = add_path(PathKey{id, step.is_index(), step.is_index() ? step.index() : 0,
                          step.is_index() ? std::string_view() : step.name()});
    step.set_memo_path(owner_, id);
  }
  return id;
}

// --- trace records ------------------------------------------------------

EvaluationMemo::Recording::Recording(EvaluationMemo& memo, TraceCallback& callback)
    : memo_(memo), sink_(memo.recordings_.empty() ? callback : memo.recordings_.back()->sink_) {
  memo.recordings_.push_back(this);
}

EvaluationMemo::Recording::~Recording() {
  if (!finished_) memo_.recordings_.pop_back();
}

void EvaluationMemo::Recording::report(const TraceEvent& event) {
  sink_.report(event);
  if (dropped_) return;
  std::uint32_t path = memo_.path_id(event.instance_location);
  if (dropped_) return;  // numbering the path filled the memo
  ItemKey key{event.keyword_location.text().data(), path, event.outcome};
  auto [found, inserted] = index_.try_emplace(key, static_cast<std::uint32_t>(items_.size()));
  if (inserted)
    items_.push_back(RecordItem{event.keyword_location, path, event.outcome, event.count});
  else
    items_[found->second].count = saturating_add(items_[found->second].count, event.count);
}

void EvaluationMemo::Recording::add_part(std::uint32_t record) {
  if (dropped_) return;
  auto [found, inserted] = part_index_.try_emplace(record, static_cast<std::uint32_t>(parts_.size()));
  if (inserted)
    parts_.emplace_back(record, 1);
  else
    parts_[found->second].second = saturating_add(parts_[found->second].second, 1);
}

void EvaluationMemo::Recording::drop() {
  dropped_ = true;
  items_ = {};
  index_ = {};
  parts_ = {};
  part_index_ = {};
}

std::uint32_t EvaluationMemo::Recording::finish() {
  memo_.recordings_.pop_back();
  finished_ = true;
  if (dropped_) return kNone;
  std::size_t capacity = memo_.records_.capacity();
  memo_.records_.push_back(Record{std::move(items_), std::move(parts_)});
  auto record = static_cast<std::uint32_t>(memo_.records_.size() - 1);
  const Record& kept = memo_.records_.back();
  memo_.grown(memo_.records_, capacity);
  const std::uint64_t bytes =
      kept.items.capacity() * sizeof(RecordItem) + kept.parts.capacity() * sizeof(kept.parts[0]);
  memo_.keep_bytes(bytes);
  // The evaluation that made it is the innermost in progress.
  if (!memo_.frames_.empty()) memo_.charge_place(memo_.frames_.back().place, bytes / kMemoBytesPerStep);
  // The trace that made this record is part of the one being recorded
  // around it.
  if (!memo_.recordings_.empty()) memo_.recordings_.back()->add_part(record);
  return record;
}

void EvaluationMemo::replay(const Entry& entry) {
  if (entry.record >= pending_visits_.size()) {
    std::size_t capacity = pending_visits_.capacity();
    pending_visits_.resize(records_.size(), 0);
    grown(pending_visits_, capacity);
  }
  std::uint64_t& visits = pending_visits_[entry.record];
  if (visits == 0) {
    std::size_t capacity = pending_.capacity();
    pending_.push_back(entry.record);
    grown(pending_, capacity);
  }
  visits = saturating_add(visits, 1);
  if (!recordings_.empty()) recordings_.back()->add_part(entry.record);
}

void EvaluationMemo::report_pending(const LazyLocation& location, TraceCallback& callback) {
  // Visits per record, newest first: a record is reported after every
  // record that holds it as a part has passed its visits on. A heap of
  // (record, visits) whose equal records come out together.
  std::vector<std::pair<std::uint32_t, std::uint64_t>>& heap = replay_heap_;
  heap.clear();
  for (std::uint32_t record : pending_) heap.emplace_back(record, std::exchange(pending_visits_[record], 0));
  pending_.clear();
  std::make_heap(heap.begin(), heap.end());
  // Frames for the records' paths below `location`, made once each. Most
  // events sit at `location` or at the root; a table only for the others.
  const std::uint32_t here = path_id(location);
  const LazyLocation* root = &location;
  while (!root->is_root()) root = root->parent();
  std::optional<std::deque<LazyLocation>> made;  // a deque allocates when made
  std::unordered_map<std::uint32_t, const LazyLocation*> frames;
  // A loop, not a recursion: the memo reports here in the middle of a run
  // too (start_afresh), below a deep evaluation.
  std::vector<std::uint32_t> chain;
  auto frame_of = [&](std::uint32_t id) -> const LazyLocation* {
    auto known = [&](std::uint32_t at) -> const LazyLocation* {
      if (at == here) return &location;
      if (at == 1) return root;
      auto found = frames.find(at);
      return found != frames.end() ? found->second : nullptr;
    };
    chain.clear();
    const LazyLocation* frame = known(id);
    for (std::uint32_t at = id; frame == nullptr; frame = known(at)) {
      chain.push_back(at);
      at = paths_[at].parent;
    }
    if (!chain.empty() && !made) made.emplace();
    for (std::size_t i = chain.size(); i-- > 0;) {
      const PathNode& node = paths_[chain[i]];
      const LazyLocation& step = made->emplace_back(node.is_index ? frame->push(node.index) : frame->push(node.name));
      step.set_memo_path(owner_, chain[i]);
      frames.emplace(chain[i], &step);
      frame = &step;
    }
    return frame;
  };
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end());
    auto [id, times] = heap.back();
    heap.pop_back();
    while (!heap.empty() && heap.front().first == id) {
      std::pop_heap(heap.begin(), heap.end());
      times = saturating_add(times, heap.back().second);
      heap.pop_back();
    }
    const Record& record = records_[id];
    for (const RecordItem& item : record.items)
      callback.report(TraceEvent{*frame_of(item.path), item.keyword, item.outcome,
                                 saturating_multiply(item.count, times)});
    for (auto [part, count] : record.parts) {
      heap.emplace_back(part, saturating_multiply(count, times));
      std::push_heap(heap.begin(), heap.end());
    }
    context_.add_steps(record.items.size() + record.parts.size());
    if (context_.budget_exhausted()) break;  // the run counts nothing
  }
}

void EvaluationMemo::keep_bytes(std::uint64_t bytes) {
  auto charged = [](std::uint64_t kept) {
    return (kept > kMemoFreeBytes ? kept - kMemoFreeBytes : 0) / kMemoBytesPerStep;
  };
  const std::uint64_t before = kept_;
  kept_ = saturating_add(kept_, bytes);
  context_.add_steps(charged(kept_) - charged(before));
  if (before < max_bytes_ && full()) {
    for (Recording* recording : recordings_) recording->drop();
    for (Frame& frame : frames_) frame.keeps = false;
  }
}

// --- places and fresh starts ---------------------------------------------

EvaluationMemo::Place* EvaluationMemo::place_of(const Json& instance, std::uint32_t path) {
  const PlaceKey key{&instance, path};
  if (place_ != nullptr && place_key_ == key && same_value(place_->held, instance)) return place_;
  auto [found, inserted] = places_.try_emplace(key);
  Place& place = found->second;
  // Another value at the same address and path (a name made in the place
  // of the one before it) is another place.
  if (inserted || !same_value(place.held, instance)) place = Place{instance, 0, context_.place_base(), false};
  place_ = &place;
  place_key_ = key;
  if (inserted) keep_bytes(kTableMemberBytes + sizeof(*found));
  return &place;
}

void EvaluationMemo::charge_place(Place* place, std::uint64_t steps) {
  if (place == nullptr) return;
  place->steps = saturating_add(place->steps, steps);
  if (place->steps < place->limit) [[likely]]
    return;
  // Past the base: the place's own values raise it, once.
  if (!place->raised) {
    place->raised = true;
    place->limit = context_.place_allowance(place->held);
    if (place->steps < place->limit) return;
  }
  context_.exhaust_budget();
}

bool EvaluationMemo::start_afresh() {
  if (kept_ <= kept_fresh_) return false;
  ++fresh_starts_;
  // The replays counted so far, while their records are here. A run
  // without a top trace would never report them.
  if (!pending_.empty() && context_.trace_callback_ != nullptr && !context_.budget_exhausted())
    report_pending(*context_.trace_location_, *context_.trace_callback_);
  // What the evaluations in progress relied on went unnoted while the memo
  // was full, and their keys may name paths numbered afresh.
  for (Recording* recording : recordings_) recording->drop();
  for (Frame& frame : frames_) {
    frame.keeps = false;
    frame.place = nullptr;
  }
  std::vector<PathNode> old_paths = std::move(paths_);
  std::unordered_map<PlaceKey, Place, PlaceKeyHash> old_places = std::move(places_);
  paths_ = {};
  path_ids_ = {};
  places_ = {};
  place_ = nullptr;
  owner_ = next_owner();  // the frames' cached path numbers are the old ones
  visited_ = {};
  visited_count_ = 0;
  heads_ = {};
  entries_ = {};
  pairs_ = {};
  here_ = {};
  records_ = {};
  pending_ = {};
  pending_visits_ = {};
  replay_heap_ = {};
  flag_pool_ = {};
  kept_ = 0;
  // The places that spent much, with their paths numbered anew.
  std::unordered_map<std::uint32_t, std::uint32_t> renumbered;
  std::vector<std::uint32_t> chain;
  for (auto& [key, place] : old_places) {
    if (place.steps < kPlaceKeptSteps) continue;
    std::uint32_t path = key.path;
    if (path > 1) {
      chain.clear();
      for (std::uint32_t at = path; at > 1 && !renumbered.contains(at); at = old_paths[at].parent) chain.push_back(at);
      for (std::size_t i = chain.size(); i-- > 0;) {
        const PathNode& node = old_paths[chain[i]];
        std::uint32_t parent = node.parent > 1 ? renumbered.at(node.parent) : node.parent;
        renumbered.emplace(chain[i], add_path(PathKey{parent, node.is_index, node.index, node.name}));
      }
      path = renumbered.at(path);
    }
    auto [kept, inserted] = places_.emplace(PlaceKey{key.instance, path}, std::move(place));
    if (inserted) keep_bytes(kTableMemberBytes + sizeof(*kept));
  }
  kept_fresh_ = kept_;
  return !full();
}

// --- walk flags ---------------------------------------------------------

void EvaluationMemo::keep_flags(Entry* entry, const EvaluatedFlags& flags) {
  if (entry == nullptr) return;
  entry->flags_at = static_cast<std::uint32_t>(flag_pool_.size());
  std::size_t capacity = flag_pool_.capacity();
  for (std::size_t i = 0; i < flags.size(); ++i) flag_pool_.push_back(flags.state(i));
  grown(flag_pool_, capacity);
}

void EvaluationMemo::merge_flags(const Entry& entry, EvaluatedFlags& flags) const {
  for (std::size_t i = 0; i < flags.size() && !flags.all(); ++i)
    flags.merge_state(i, flag_pool_[entry.flags_at + i]);
}

// --- the stacks' queries --------------------------------------------------

void EvaluationMemo::note_query(int stack, ValidationContext::Pair pair, std::size_t position, bool found) {
  if (frames_.empty() || frames_.back().instance != pair.second || !frames_.back().keeps || full())
    return;  // as in pass_pairs
  std::uintptr_t tag = tag_of(stack, pair.first);
  Frame& frame = frames_.back();
  if (!found) {
    pushed_.push_back(tag);
    bound_pairs(pushed_, frame.pushed_start, frame.pushed_unique);
  } else if (position < frame.heights[stack]) {
    found_.push_back(tag);
    bound_pairs(found_, frame.found_start, frame.found_unique);
  }
}

}  // namespace varnitel
