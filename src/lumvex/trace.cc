// Trace recording: the validator's trace events become counts in a keyword
// coverage map.
//
// Each event counts on the entry at its keyword location, as many times as
// it happened (its count: a replayed event stands for several; counts
// saturate). A passing "enum" also counts the item the value matched, and a
// passing "type" list each type name the value has (an integer is an
// "integer" and a "number").
// Keywords that can leave the validator without a check of their own
// ("additionalProperties": true, "uniqueItems": false, ...) are marked
// reached when the schema holding them passes. An entry's first_covered is
// the time of the event that made it covered.
//
// Cost per event: one lookup by the address of the location's text (the
// text itself is looked up once, at first sight); an outcome that cannot
// change the entry's coverage only raises its count. Otherwise: for a
// passing event at a schema that holds folded keywords not yet reached, ten
// more lookups (once: they are all marked then); for a passing enum or type
// list whose items have entries, two pointer walks (and for an enum of more
// than eight items a lookup in its index, built on the first such event). The first event's walk
// of the map notes those places on their entries. Whether the map is fully
// covered is read off a count of Keyword entries still uncovered, made by
// one walk of the map on its first event, so the work per event does not
// grow with the map.
// A JSON text traced again is counted from what its earlier trace changed
// (`replay_trace`), when its map kept that: the same text traced against
// the same schema makes the same events.
// Tested by tests/cpp/lumvex/lumvex_trace_test.cc and
// tests/test_keyword_coverage.py.

#include <array>        // std::array
#include <cstdint>      // std::uintptr_t, std::uint64_t
#include <functional>   // std::hash
#include <limits>       // std::numeric_limits
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <unordered_map>  // std::unordered_map
#include <utility>      // std::pair, std::exchange
#include <vector>       // std::vector

#include "json/pointer.h"
#include "lumvex/coverage.h"
#include "lumvex/trace.h"
#include "support/saturating.h"
#include "support/stack_guard.h"
#include "validator/context.h"
#include "validator/numeric/text.h"
#include "validator/pattern/engine.h"
#include "validator/trace.h"
#include "validator/undecided.h"
#include "validator/validator.h"
#include "validator/value/equal.h"
#include "validator/value/index.h"

namespace varnitel {
namespace {

constexpr std::array<std::string_view, 10> kFoldedKeywords = {
    "additionalProperties", "additionalItems", "unevaluatedItems", "unevaluatedProperties", "uniqueItems",
    "exclusiveMaximum",     "exclusiveMinimum", "allOf",           "properties",            "patternProperties"};

std::string_view last_token(std::string_view path) noexcept {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_folded_keyword(std::string_view path) noexcept {
  if (path.empty()) return false;
  std::string_view name = last_token(path);
  for (std::string_view folded : kFoldedKeywords)
    if (name == folded) return true;
  return false;
}

bool is_unmarked_folded(std::string_view path, const KeywordEntry& entry) noexcept {
  return entry.kind == EntryKind::Keyword && entry.sat() == Satisfiability::NeedsValid && entry.valid == 0 &&
         is_folded_keyword(path);
}

bool inside_dynamic_reference(std::string_view path) noexcept {
  return path.find("/$dynamicRef/") != std::string_view::npos ||
         path.find("/$recursiveRef/") != std::string_view::npos;
}

using LocationSlots = std::vector<KeywordCoverageMap::RecordingCounts::LocationSlot>;

// The bucket holding `text`, or the empty one where it would go.
std::size_t location_bucket(const LocationSlots& slots, const char* text) noexcept {
  std::size_t mask = slots.size() - 1;
  auto key = reinterpret_cast<std::uintptr_t>(text);
  std::size_t at = static_cast<std::size_t>((key >> 3) * 0x9e3779b97f4a7c15ULL >> 32) & mask;
  while (slots[at].text != nullptr && slots[at].text != text) at = (at + 1) & mask;
  return at;
}

void grow_locations(KeywordCoverageMap::RecordingCounts& counts) {
  LocationSlots old = std::move(counts.locations);
  counts.locations = LocationSlots(old.size() * 2);
  for (const auto& slot : old)
    if (slot.text != nullptr) counts.locations[location_bucket(counts.locations, slot.text)] = slot;
}

template <class Count>
void raise(Count& counter, std::uint64_t count) noexcept {
  constexpr auto kMax = std::numeric_limits<Count>::max();
  counter = count >= static_cast<std::uint64_t>(kMax - counter) ? kMax : static_cast<Count>(counter + count);
}

// Whether the outcome only raises its count: coverage reads whether each
// of the valid and invalid counts is above 0, so only an entry's first
// Passed or first Failed can change it, and a NotApplicable never does;
// a Passed at an entry with notes has more to do.
bool only_counts(KeywordEntry& entry, TraceOutcome outcome, std::uint64_t count) noexcept {
  switch (outcome) {
    case TraceOutcome::NotApplicable:
      raise(entry.not_applicable, count);
      return true;
    case TraceOutcome::Failed:
      if (entry.invalid == 0) return false;
      raise(entry.invalid, count);
      return true;
    case TraceOutcome::Passed:
      if (entry.valid == 0 || entry.recorder_notes != 0) return false;
      raise(entry.valid, count);
      return true;
  }
  return false;
}

// One walk of the map, on its first event.
KeywordCoverageMap::RecordingCounts count_for_recording(KeywordCoverageMap& map) {
  KeywordCoverageMap::RecordingCounts counts;
  counts.forget_locations();
  auto note_parent = [&](std::string_view path, std::size_t tail, std::uint8_t note) {
    if (KeywordEntry* parent = map.find(path.substr(0, path.size() - tail))) parent->recorder_notes |= note;
  };
  for (auto& [path, entry] : map) {
    entry.recorder_value = 0;  // the recorders are numbered afresh
    counts.dynamic_paths = counts.dynamic_paths || inside_dynamic_reference(path);
    if (entry.kind == EntryKind::Element && path.ends_with("/0")) {
      std::string_view list = last_token(path.substr(0, path.size() - 2));
      if (list == "enum" || list == "type") note_parent(path, 2, KeywordEntry::kItemEntries);
    }
    if (entry.kind != EntryKind::Keyword) continue;
    if (!is_covered(entry)) counts.uncovered_keywords += 1;
    if (is_unmarked_folded(path, entry)) note_parent(path, last_token(path).size() + 1, KeywordEntry::kFoldedBelow);
  }
  return counts;
}

// The value at an instance location, walking the location's frames from
// the root down; none when the instance has no such value.
const Json* value_at(const Json& root, const LazyLocation& location) {
  constexpr std::size_t kInline = 32;
  std::array<const LazyLocation*, kInline> inline_frames;
  std::vector<const LazyLocation*> more;
  std::size_t depth = 0;
  for (const LazyLocation* frame = &location; !frame->is_root(); frame = frame->parent()) {
    if (depth < kInline)
      inline_frames[depth] = frame;
    else
      more.push_back(frame);
    ++depth;
  }
  const Json* value = &root;
  for (std::size_t i = depth; i-- > 0 && value != nullptr;) {
    const LazyLocation* frame = i < kInline ? inline_frames[i] : more[i - kInline];
    if (frame->is_index())
      value = value->is_array() ? value->at(frame->index()) : nullptr;
    else
      value = value->is_object() ? value->find(frame->name()) : nullptr;
  }
  return value;
}

std::string element_path(std::string_view location, std::size_t index) {
  std::string path(location);
  path += '/';
  path += std::to_string(index);
  return path;
}

// Digits only, with an optional sign, within 64 bits: 3 and -3, not 3.0 or 3e0.
bool is_plain_integer_text(std::string_view text) noexcept {
  return read_i64(text).has_value() || read_u64(text).has_value();
}

}  // namespace

// The path of nearly every event: a location seen before, at an entry
// whose coverage the outcome cannot change, gets its count and nothing
// else. The rest is out of line, so this path stays short; so is a run
// that takes notes.
void TraceRecorder::report(const TraceEvent& event) {
  if (journaling_) [[unlikely]]
    return report_noted(event);
  report_at<false>(event);
}

void TraceRecorder::report_noted(const TraceEvent& event) { report_at<true>(event); }

template <bool kNoted>
void TraceRecorder::report_at(const TraceEvent& event) {
  if (map_.recording) {
    const KeywordCoverageMap::RecordingCounts& counts = *map_.recording;
    std::string_view location = event.keyword_location.text();
    if (!location.empty() && !counts.locations.empty()) {
      const auto& slot = counts.locations[location_bucket(counts.locations, location.data())];
      if (slot.text != nullptr) {
        KeywordEntry* entry = slot.entry;
        if (entry == nullptr) return;
        if constexpr (kNoted) touch(*entry);
        if (!only_counts(*entry, event.outcome, event.count))
          count(*entry, event.instance_location, location, event.outcome, event.count);
        return;
      }
    }
  }
  report_unseen(event);
}

void TraceRecorder::report_unseen(const TraceEvent& event) {
  if (!map_.recording) map_.recording = count_for_recording(map_);
  KeywordCoverageMap::RecordingCounts& counts = *map_.recording;
  std::string_view location = event.keyword_location.text();
  if (location.empty() || counts.locations.empty()) {
    record_trace_event(event.instance_location, location, event.outcome, event.count);
    return;
  }
  std::size_t at = location_bucket(counts.locations, location.data());
  if (const auto& slot = counts.locations[at]; slot.text != nullptr) {
    if (slot.entry == nullptr) return;
    touch(*slot.entry);
    count(*slot.entry, event.instance_location, location, event.outcome, event.count);
    return;
  }
  // First sight of this location: find its entry once. The table grows
  // with the locations seen, up to a bound from the map's size; past it
  // (only locations made on the fly could get there) events take the
  // lookup by text.
  if (2 * (counts.held.size() + 1) > counts.locations.size()) {
    if (counts.locations.size() > 4 * map_.size() + 64) {
      record_trace_event(event.instance_location, location, event.outcome, event.count);
      return;
    }
    grow_locations(counts);
    at = location_bucket(counts.locations, location.data());
  }
  KeywordEntry* entry = nullptr;
  if (!(counts.dynamic_paths && inside_dynamic_reference(location))) entry = map_.find(location);
  counts.locations[at] = {location.data(), entry};
  counts.held.push_back(event.keyword_location);
  if (entry == nullptr) return;
  touch(*entry);
  count(*entry, event.instance_location, location, event.outcome, event.count);
}

void TraceRecorder::record_trace_event(const LazyLocation& instance_location, std::string_view location,
                                       TraceOutcome outcome, std::uint64_t times) {
  if (!map_.recording) map_.recording = count_for_recording(map_);
  // Inside a dynamic or recursive reference's target nothing is counted
  // (only a map with such paths can find an entry there).
  if (map_.recording->dynamic_paths && inside_dynamic_reference(location)) return;
  if (KeywordEntry* entry = map_.find(location)) {
    touch(*entry);
    count(*entry, instance_location, location, outcome, times);
  }
}

// --- undoing a value's changes ---------------------------------------------

TraceRecorder::TraceRecorder(KeywordCoverageMap& map, const Json& schema, const Json& instance, double timestamp,
                             bool noted)
    : map_(map), schema_(schema), instance_(instance), timestamp_(timestamp), journaling_(noted),
      noted_from_start_(noted) {
  if (!map_.recording) map_.recording = count_for_recording(map_);
  uncovered_before_ = map_.recording->uncovered_keywords;
  full_before_ = map_.fully_covered;
}

void TraceRecorder::note(KeywordEntry& entry) {
  KeywordCoverageMap::RecordingCounts& counts = *map_.recording;
  entry.recorder_value = counts.value;
  counts.touched.push_back({&entry, entry});
}

void TraceRecorder::forget_touched() noexcept {
  if (done_) return;
  done_ = true;
  KeywordCoverageMap::RecordingCounts& counts = *map_.recording;
  // Only a recorder that noted entries leaves their number on them.
  if (counts.touched.empty()) return;
  counts.touched.clear();
  if (++counts.value == 0) {  // the numbers start again: no entry may keep an old one
    for (auto& [path, entry] : map_) entry.recorder_value = 0;
    counts.value = 1;
  }
}

void TraceRecorder::count(KeywordEntry& entry_ref, const LazyLocation& instance_location, std::string_view location,
                          TraceOutcome outcome, std::uint64_t times) {
  KeywordCoverageMap::RecordingCounts& counts = *map_.recording;
  KeywordEntry* entry = &entry_ref;
  bool was_full = map_.fully_covered;
  bool covered_before = is_covered(*entry);
  switch (outcome) {
    case TraceOutcome::NotApplicable:
      raise(entry->not_applicable, times);
      break;
    case TraceOutcome::Failed:
      raise(entry->invalid, times);
      break;
    case TraceOutcome::Passed:
      raise(entry->valid, times);
      if (entry->recorder_notes & KeywordEntry::kItemEntries) record_items(instance_location, location, *entry, times);
      if (entry->recorder_notes & KeywordEntry::kFoldedBelow) {
        folded_reached_ = true;
        mark_folded(location, counts);
        if (!journaling_) unnoted_.push_back(entry);
        entry->recorder_notes &= ~KeywordEntry::kFoldedBelow;  // every one is marked now
      }
      break;
  }
  if (!covered_before && is_covered(*entry)) {
    entry->first_covered = timestamp_;
    if (entry->kind == EntryKind::Keyword) counts.uncovered_keywords -= 1;
  }
  if (!was_full && counts.uncovered_keywords == 0) map_.fully_covered = true;
}

namespace {

// What a passing "enum" or "type" list at `location` counts on its items:
// `item(entry, also_invalid)` for the enum item the value matched, or for
// each type name the value has (an integer is an "integer" and a
// "number").
template <class Item>
void for_matched_items(KeywordCoverageMap& map, const Json& schema, const Json& instance,
                       const LazyLocation& instance_location, std::string_view location,
                       const KeywordEntry& entry, Item&& item) {
  const Json* items = pointer_lookup(schema, location);
  if (items == nullptr || !items->is_array()) return;
  const Json* value = value_at(instance, instance_location);
  if (value == nullptr) return;
  auto list = items->items();
  if (last_token(location) == "enum") {
    std::optional<std::size_t> match;
    if (list.size() > kScannedListItems) {  // an index built once per map
      auto& index = map.recording->enum_indexes[&entry];
      if (!index || index->list().identity() != items->identity()) index = std::make_shared<const ValueIndex>(*items);
      match = index->find(*value);
    } else {
      for (std::size_t i = 0; i < list.size() && !match; ++i)
        if (json_equal(list[i], *value)) match = i;
    }
    if (!match) return;
    if (KeywordEntry* found = map.find(element_path(location, *match))) item(*found, false);
    return;
  }
  std::array<std::string_view, 2> candidates{};
  switch (value->kind()) {
    case JsonKind::Null: candidates[0] = "null"; break;
    case JsonKind::Boolean: candidates[0] = "boolean"; break;
    case JsonKind::Number:
      if (is_plain_integer_text(value->number_text()))
        candidates = {"integer", "number"};
      else
        candidates[0] = "number";
      break;
    case JsonKind::String: candidates[0] = "string"; break;
    case JsonKind::Array: candidates[0] = "array"; break;
    case JsonKind::Object: candidates[0] = "object"; break;
  }
  for (std::string_view candidate : candidates) {
    if (candidate.empty()) continue;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!list[i].is_string() || list[i].str() != candidate) continue;
      if (KeywordEntry* found = map.find(element_path(location, i))) item(*found, true);
      break;
    }
  }
}

}  // namespace

void TraceRecorder::record_items(const LazyLocation& instance_location, std::string_view location,
                                 const KeywordEntry& entry, std::uint64_t times) {
  for_matched_items(map_, schema_, instance_, instance_location, location, entry,
                    [&](KeywordEntry& item, bool also_invalid) {
                      touch(item);
                      raise(item.valid, times);
                      if (also_invalid) raise(item.invalid, times);
                    });
}

namespace {

// The counters a second run of a value's trace adds, up to where the first
// began its notes (its memo woke, or its pattern checks spent a part of
// their budget): the events of a run are the same each time it is made, so
// what the first run counted before its notes is this.
class WakeTally final : public TraceCallback {
 public:
  struct Counts {
    std::uint64_t valid = 0;
    std::uint64_t invalid = 0;
    std::uint64_t not_applicable = 0;
  };

  WakeTally(KeywordCoverageMap& map, const Json& schema, const Json& instance)
      : map_(map), schema_(schema), instance_(instance) {}

  bool* wake_flag() noexcept { return &woke_; }
  std::unordered_map<KeywordEntry*, Counts>& counts() noexcept { return counts_; }

  // The entry the recorder finds for a location, by the same rule.
  void report(const TraceEvent& event) override {
    if (woke_) return;
    std::string_view location = event.keyword_location.text();
    if (map_.recording->dynamic_paths && inside_dynamic_reference(location)) return;
    KeywordEntry* entry = map_.find(location);
    if (entry == nullptr) return;
    Counts& counted = counts_[entry];
    switch (event.outcome) {
      case TraceOutcome::NotApplicable: raise(counted.not_applicable, event.count); break;
      case TraceOutcome::Failed: raise(counted.invalid, event.count); break;
      case TraceOutcome::Passed:
        raise(counted.valid, event.count);
        if (entry->recorder_notes & KeywordEntry::kItemEntries)
          for_matched_items(map_, schema_, instance_, event.instance_location, location, *entry,
                            [&](KeywordEntry& item, bool also_invalid) {
                              Counts& on_item = counts_[&item];
                              raise(on_item.valid, event.count);
                              if (also_invalid) raise(on_item.invalid, event.count);
                            });
        break;
    }
  }

 private:
  KeywordCoverageMap& map_;
  const Json& schema_;
  const Json& instance_;
  bool woke_ = false;
  std::unordered_map<KeywordEntry*, Counts> counts_;
};

void take_off(std::uint64_t& counter, std::uint64_t count) noexcept { counter -= count < counter ? count : counter; }

}  // namespace

void TraceRecorder::watch(ValidationContext& context, BacktrackBudget& budget) {
  context.on_memo_wake(&journaling_);
  budget_before_ = budget;
  watch_at_ = budget.remaining() - budget.remaining() / 16;
  watched_ = &budget;
  budget.watch(&journaling_, watch_at_);
}

void TraceRecorder::unwatch() noexcept {
  if (watched_ != nullptr) std::exchange(watched_, nullptr)->watch(nullptr, 0);
}

void TraceRecorder::discard(const Validator& validator) {
  if (done_) return;
  unwatch();
  KeywordCoverageMap::RecordingCounts& counts = *map_.recording;
  // Since the watch fired: each entry as it was when first changed there,
  // which is as the run left it then.
  for (auto touched = counts.touched.rbegin(); touched != counts.touched.rend(); ++touched)
    *touched->entry = touched->before;
  if (noted_from_start_) {  // the notes hold every change
    counts.uncovered_keywords = uncovered_before_;
    map_.fully_covered = full_before_;
    forget_touched();
    return;
  }
  // Before it: the same run again, with the budget as it was, ended where
  // the memo wakes and its checks spent where the watch fires.
  WakeTally tally(map_, schema_, instance_);
  {
    BacktrackBudget budget = budget_before_;
    budget.watch(tally.wake_flag(), watch_at_, true);
    ValidationContext context;
    context.set_backtrack_budget(&budget);
    context.on_memo_wake(tally.wake_flag());
    context.stop_at_memo_wake();
    validator.trace(instance_, tally, context);
  }
  for (auto& [entry, counted] : tally.counts()) {
    take_off(entry->valid, counted.valid);
    take_off(entry->invalid, counted.invalid);
    take_off(entry->not_applicable, counted.not_applicable);
  }
  for (KeywordEntry* entry : marked_) take_off(entry->valid, 1);
  for (KeywordEntry* entry : unnoted_) entry->recorder_notes |= KeywordEntry::kFoldedBelow;
  // Coverage only grows, and an entry takes its time when it becomes
  // covered: one that was not covered before the value had none.
  auto untimed = [](KeywordEntry* entry) {
    if (!is_covered(*entry)) entry->first_covered = 0.0;
  };
  for (auto& [entry, counted] : tally.counts()) untimed(entry);
  for (KeywordEntry* entry : marked_) untimed(entry);
  counts.uncovered_keywords = uncovered_before_;
  map_.fully_covered = full_before_;
  forget_touched();
}

std::optional<std::vector<KeywordCoverageMap::RecordingCounts::Change>> TraceRecorder::changes() const {
  if (!noted_from_start_ || folded_reached_ || done_) return std::nullopt;
  std::vector<KeywordCoverageMap::RecordingCounts::Change> changes;
  changes.reserve(map_.recording->touched.size());
  for (const auto& [entry, before] : map_.recording->touched)
    changes.push_back({entry, entry->valid - before.valid, entry->invalid - before.invalid,
                       entry->not_applicable - before.not_applicable});
  return changes;
}

// The folded keywords of the schema at `location` that no event reaches
// count as passed once that schema passes.
void TraceRecorder::mark_folded(std::string_view location, KeywordCoverageMap::RecordingCounts& counts) {
  folded_path_.assign(location);
  folded_path_ += '/';
  std::size_t stem = folded_path_.size();
  for (std::string_view name : kFoldedKeywords) {
    folded_path_.resize(stem);
    folded_path_ += name;
    KeywordEntry* entry = map_.find(folded_path_);
    if (entry == nullptr || entry->kind != EntryKind::Keyword || entry->sat() != Satisfiability::NeedsValid ||
        entry->valid != 0)
      continue;
    touch(*entry);
    if (!journaling_) marked_.push_back(entry);
    entry->valid = 1;
    entry->first_covered = timestamp_;
    counts.uncovered_keywords -= 1;
  }
}

namespace {

// Where less than this is left of the thread's stack (a thread made with a
// small stack), a value nested deeper than `kShallowValue` is traced on a
// stack of its own: an evaluation takes about 1 KiB a level of a recursive
// schema (a node, its reference and the memo's frames), so a body nested as
// deep as the readers allow needs some 130 KiB, more than a 128 KiB thread
// has. Shallow values, the usual, are traced where they are.
constexpr std::size_t kDeepTraceStack = 256 * 1024 * kStackScale;
constexpr std::size_t kShallowValue = 16;

// Whether `value` holds containers nested more than `levels` deep.
bool nested_deeper_than(const Json& value, std::size_t levels) {
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [current, depth] = pending.back();
    pending.pop_back();
    if (current->is_array()) {
      if (depth >= levels) return true;
      for (const Json& item : current->items()) pending.push_back({&item, depth + 1});
    } else if (current->is_object()) {
      if (depth >= levels) return true;
      for (const JsonMember& member : current->members()) pending.push_back({&member.value, depth + 1});
    }
  }
  return false;
}

// The JSON texts whose trace a map keeps, and how many: a suite sends the
// same bodies again and again (a fixture posted by many tests, the same
// resource read back), and replaying a text's changes costs a pass over
// the entries it changed, where reading and tracing it again cost a pass
// over its value and every keyword that checks it.
// As many kept as noted: a text noted again before the next time it comes
// finds itself kept, so no run of texts pays for notes it never uses.
constexpr std::size_t kReplayText = 4096;
constexpr std::size_t kSeenTexts = 16;
constexpr std::size_t kReplays = kSeenTexts;

std::uint64_t text_hash(std::string_view text) noexcept { return std::hash<std::string_view>{}(text); }

// Whether a text of this hash was traced before; it is noted otherwise.
bool seen_before(KeywordCoverageMap::RecordingCounts& counts, std::uint64_t hash) {
  for (std::uint64_t seen : counts.seen)
    if (seen == hash) return true;
  if (counts.seen.size() < kSeenTexts) {
    counts.seen.push_back(hash);
  } else {
    counts.seen[counts.next_seen] = hash;
    counts.next_seen = (counts.next_seen + 1) % kSeenTexts;
  }
  return false;
}

void keep_replay(KeywordCoverageMap::RecordingCounts& counts, std::uint64_t hash, std::string_view text,
                 std::vector<KeywordCoverageMap::RecordingCounts::Change> changes) {
  KeywordCoverageMap::RecordingCounts::Replay replay{hash, std::string(text), std::move(changes)};
  if (counts.replays.size() < kReplays) {
    counts.replays.push_back(std::move(replay));
    return;
  }
  counts.replays[counts.next_replay] = std::move(replay);
  counts.next_replay = (counts.next_replay + 1) % kReplays;
}

void trace_here(KeywordCoverageMap& map, const Json& schema_root, const Json& instance,
                const CompiledSchema& compiled, double timestamp, BacktrackBudget& budget, std::string_view text) {
  // A text traced before is traced with notes of every change, which are
  // kept for the next time it comes.
  std::uint64_t hash = 0;
  bool noted = false;
  if (!text.empty() && text.size() <= kReplayText) {
    if (!map.recording) map.recording = count_for_recording(map);
    hash = text_hash(text);
    noted = seen_before(*map.recording, hash);
  }
  const std::uint64_t steps_before = budget.remaining();
  TraceRecorder recorder(map, schema_root, instance, timestamp, noted);
  ValidationContext context;
  // What refused patterns the run asks about, should its verdict hang on
  // them.
  std::optional<RefusedAnswers> asked;
  if (!compiled.refused_pattern_holders.empty() || !compiled.refused_pattern_objects.empty()) [[unlikely]]
    context.set_refused_answers(&asked.emplace());
  budget.begin_value(&instance, compiled.validator->size());
  context.set_backtrack_budget(&budget);
  recorder.watch(context, budget);
  // A value the work budget stops, or one with a pattern check the
  // interaction's budget could not pay for, was evaluated only in part:
  // what it reached says nothing of the rest, so it counts on no entry, not
  // even as invalid.
  std::uint64_t stops = budget.stops();
  bool valid = compiled.validator->trace(instance, recorder, context);
  if (context.budget_exhausted() || budget.stops() != stops) {
    recorder.discard(*compiled.validator);
    map.stopped_values = saturating_add(map.stopped_values, 1);
    return;
  }
  // A value whose verdict hangs on a pattern no engine runs is neither
  // valid nor invalid, unless every way the patterns could go agrees.
  TraceOutcome outcome = !valid ? TraceOutcome::Failed : TraceOutcome::Passed;
  if (valid && context.undecided()) [[unlikely]]
    outcome = !asked ? TraceOutcome::NotApplicable
                     : trace_outcome(compiled.validator->decide_by_cases(instance, *asked, &budget));
  LazyLocation root;
  recorder.record_trace_event(root, "", outcome);
  // Kept only where a replay spends what the run did: nothing of the
  // interaction's steps (a value's own allowance is its own each time).
  if (noted && budget.remaining() == steps_before)
    if (auto changes = recorder.changes()) keep_replay(*map.recording, hash, text, std::move(*changes));
}

}  // namespace

void trace_value(KeywordCoverageMap& map, const Json& schema_root, const Json& instance,
                 const CompiledSchema& compiled, double timestamp, BacktrackBudget& budget, std::string_view text) {
  if (compiled.validator == nullptr) return;
  if (!stack_space_left(kDeepTraceStack) && nested_deeper_than(instance, kShallowValue))
    return on_own_stack([&] { trace_here(map, schema_root, instance, compiled, timestamp, budget, text); });
  trace_here(map, schema_root, instance, compiled, timestamp, budget, text);
}

bool replay_trace(KeywordCoverageMap& map, std::string_view text, double timestamp) {
  if (!map.recording || map.recording->replays.empty() || text.empty() || text.size() > kReplayText) return false;
  KeywordCoverageMap::RecordingCounts& counts = *map.recording;
  const std::uint64_t hash = text_hash(text);
  for (const auto& replay : counts.replays) {
    if (replay.hash != hash || replay.text != text) continue;
    const bool was_full = map.fully_covered;
    for (const auto& change : replay.changes) {
      KeywordEntry& entry = *change.entry;
      const bool covered_before = is_covered(entry);
      raise(entry.valid, change.valid);
      raise(entry.invalid, change.invalid);
      raise(entry.not_applicable, change.not_applicable);
      if (!covered_before && is_covered(entry)) {
        entry.first_covered = timestamp;
        if (entry.kind == EntryKind::Keyword) counts.uncovered_keywords -= 1;
      }
    }
    if (!was_full && counts.uncovered_keywords == 0) map.fully_covered = true;
    return true;
  }
  return false;
}

}  // namespace varnitel

namespace varnitel {

void count_valid_outside_trace(KeywordCoverageMap& map, std::string_view path, double timestamp) {
  KeywordEntry* entry = map.find(path);
  if (entry == nullptr) return;
  if (!map.recording) map.recording = count_for_recording(map);
  KeywordCoverageMap::RecordingCounts& counts = *map.recording;
  bool covered_before = is_covered(*entry);
  entry->valid += 1;
  if (!covered_before && is_covered(*entry)) {
    entry->first_covered = timestamp;
    if (entry->kind == EntryKind::Keyword) counts.uncovered_keywords -= 1;
  }
  if (!map.fully_covered && counts.uncovered_keywords == 0) map.fully_covered = true;
}

}  // namespace varnitel
