#pragma once
// The evaluation memo of one run: what a shared schema node (or an
// evaluation record) gave for one instance value, kept so that the node is
// evaluated once per instance location however many paths through the
// schema lead to it.
//
// A node is shared when the compiler handed it to more than one place
// (several references to one target, a node that an evaluation record and
// an applicator both hold). Every other node is reached by one path from
// its parent, so the memo's entries at the shared ones bound a run by
// (schema nodes reached) x (instance values): without them, a schema whose
// levels each hold two references to the next costs 2^levels.
//
// What an entry depends on. An evaluation of node N at instance x reads,
// besides N and x:
//   - the nesting bound: the entry keeps its depth and its reach (how many
//     levels below its start the evaluation entered); it serves any depth
//     from which one level past that reach stays inside the bound, and an
//     evaluation that met the bound serves only its own depth;
//   - the run's two stacks of (identity, instance) pairs, through the
//     cycle checks of pending references and record walks. Pairs of other
//     instances than x never match a query made below x (evaluation only
//     descends, and the pairs of x's ancestors name other values), so only
//     the pairs of x matter: the entry keeps those it found on the stacks
//     (they must be there again) and those it pushed itself (they must not
//     be there: the evaluation relied on their absence). The pairs of x
//     sit at the top of each stack, so the check reads a short suffix.
// An entry whose conditions fail is not used; the node is evaluated again
// and the new entry kept beside the old one (a few per key).
//
// Keys: (unit, instance address, path number, kind). The instance address
// alone could be reused by a temporary value (property names, decoded
// content), so an entry holds a share of the value and a key matches only
// the same value. Trace entries also key the instance path, numbered per
// run in a trie, since they replay events at it.
//
// A unit's first visit at an instance is only noted (in a table of visited
// pairs): it is evaluated as usual and leaves no entry. The second visit
// evaluates again and keeps an entry; later visits use it. And the memo
// starts dormant: until the run has visited shared units more often than
// `kMemoDormantVisits` plus `kMemoVisitsPerValue` per value of its instance
// (ValidationContext::set_instance), it notes nothing and every visit is
// evaluated as usual. A body whose shared nodes are reached once per value
// (an array of items of a component referenced elsewhere too) then costs
// nothing more; where the paths multiply, the memo wakes up after work that
// the instance bounds, and the visits from then on are memoised.
//
// Trace entries. A node's first trace at a key reports as usual; the
// second evaluates again, reporting as usual and recording its events
// (merged per keyword location, instance path and outcome, with counts);
// later visits replay the record. A record holds its own events and, as
// parts, the records that its trace replayed or made inside, so making one
// copies nothing. Replays are counted, not reported at once: when the
// run's trace ends (at the top, SchemaNode::top_trace), or before the memo
// lets go of its records, each record reached is reported once, every event with its count times the record's visits
// (trace.h), and its visits pass to its parts. So nothing that never
// repeats pays for a record, a repeated node costs two evaluations, and the
// events of all replays cost one report per distinct event: a component
// referenced from R places of a schema is reported once per instance
// location, not R times. A run whose trace ends past its budget counts
// nothing, so its replays are not reported.
//
// What the memo keeps. Entries, their pairs, records and tables stay until
// the memo is full (kMemoMaxBytes, context.h) and are charged to the run's
// work budget as they are kept (kMemoBytesPerStep). Once full, nothing
// more is kept: the records being made are dropped (their events were
// reported as they came, and a record that misses some cannot be
// replayed), and the evaluations in progress will keep no entry (what
// they relied on is no longer noted). At its next visit the memo lets go
// of all of it and starts afresh: the replays counted so far are reported
// then, through the run's top callback (ValidationContext::set_trace_top),
// and what the evaluations still in progress need is their own frames, on
// the stack. Most of what a run keeps is for places it has finished with
// (an array's items, one after the other), so a run that needs little at
// a time goes on at the same cost however much it makes in all; a run
// whose evaluations cannot use what they made (components that reach each
// other through pending references: an evaluation of one holds for one set
// of pairs on the stack) keeps more at every step, fills it again and
// again, and pays for every fill in steps. Until full, the pairs an
// evaluation in progress relied on are made unique as they grow, so a long
// one holds each a bounded number of times.
//
// Places. The work the memo does at one place of the instance (an open and
// what it keeps) is also counted for that place, a value at an address and,
// for trace entries, an instance path: a place may spend what a whole run
// of its own would have, the base budget plus its share by its values
// (ValidationContext::place_allowance). A place that outruns it stops the
// run: the work stopped at one value costs what that value allows, not what
// the rest of the instance raises the run's budget to. The counts of
// places that spent much survive the memo's fresh starts.

#include <cstdint>        // std::uint32_t, std::uint64_t
#include <memory>         // std::unique_ptr
#include <unordered_map>  // std::unordered_map
#include <vector>         // std::vector

#include "json/value.h"
#include "validator/context.h"
#include "validator/location.h"
#include "validator/paths.h"
#include "validator/trace.h"
#include "validator/undecided.h"

namespace varnitel {

class EvaluatedFlags;

/// What each value of the instance adds to the visits before the memo
/// wakes (kMemoDormantVisits, context.h).
inline constexpr std::uint64_t kMemoVisitsPerValue = 8;

class EvaluationMemo {
 public:
  /// One event of a trace record, with how many times it happened.
  struct RecordItem {
    Location keyword;
    std::uint32_t path;
    TraceOutcome outcome;
    std::uint64_t count;
  };

  enum class Kind : std::uint8_t { Validity, Trace, Walk };

  struct Key {
    const void* unit;  // a node, a record or a cell
    const Json* instance;
    std::uint32_t path;  // trace entries only
    Kind kind;
    friend bool operator==(const Key&, const Key&) = default;
  };

  /// What an evaluation of a unit relied on, and what it gave.
  struct Entry {
    Json held;  // the instance value (identity check)
    std::uint32_t depth = 0;
    std::uint32_t reach = 0;
    bool met_bound = false;
    bool valid = false;
    bool undecided = false;  // a valid result that an undecided check left open (undecided.h)
    std::uint32_t found_at = 0, found_size = 0;    // pairs found on the stacks
    std::uint32_t pushed_at = 0, pushed_size = 0;  // pairs pushed meanwhile
    std::uint32_t record = kNone;  // trace: the record of events, once made
    std::uint32_t flags_at = kNone;  // walk: the flags in `flag_pool_`
    std::uint32_t next = kNone;  // the key's next entry
  };

  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  explicit EvaluationMemo(ValidationContext& context);
  EvaluationMemo(const EvaluationMemo&) = delete;
  EvaluationMemo& operator=(const EvaluationMemo&) = delete;
  ~EvaluationMemo();

  /// Whether `key`'s unit is to be evaluated as usual, leaving no entry:
  /// while the memo is dormant (see above), and at the first visit of the
  /// unit at its instance address (the path is not looked at), which is
  /// noted. Most shared nodes are reached once per instance value, and only
  /// a second visit pays for an entry. A full memo starts afresh here.
  bool first_visit(const Key& key);

  /// A usable entry of `key` for `instance` in the run's present state, or
  /// null. A found entry counts as evaluated here: its reach, bound and
  /// pairs pass to the evaluations in progress.
  const Entry* find(const Key& key, const Json& instance);

  /// Starts the evaluation of a unit at `instance` (a trace entry's at
  /// instance path `path`), charged to the budget and to the place; every
  /// `open` that answers true is closed by exactly one `close`, innermost
  /// first. False when the memo is full: the unit is evaluated as usual and
  /// nothing is closed.
  [[nodiscard]] bool open(const Json& instance, std::uint32_t path = 0);
  /// Ends the innermost evaluation and keeps its entry (its result `valid`,
  /// its trace `record`) under `key`, and a copy under `also` when given (a
  /// trace also answers validity). Null when the memo is full: nothing is
  /// kept.
  Entry* close(const Key& key, const Json& instance, Decision result, std::uint32_t record = kNone,
               const Key* also = nullptr);

  /// The bytes the memo keeps, as counted when kept (vectors by their
  /// capacity, hash tables by an estimate per member).
  std::uint64_t kept_bytes() const noexcept { return kept_; }
  /// How many times the memo was full and started afresh.
  std::uint64_t fresh_starts() const noexcept { return fresh_starts_; }

  /// The run's number of an instance path.
  std::uint32_t path_id(const LazyLocation& location);

  // --- trace records ----------------------------------------------------
  /// Reports the replays counted so far to `callback`, the run's own, once
  /// its trace has ended (`location` is where it began): every record's
  /// events once, with its count of visits, which passes to its parts.
  /// Nothing once the budget is spent, before or while reporting.
  void report_replays(const LazyLocation& location, TraceCallback& callback) {
    if (!pending_.empty() && !context_.budget_exhausted()) report_pending(location, callback);
  }

  /// A callback that records the events of a node's second trace at a key
  /// and reports them to the run's own callback (`sink`).
  class Recording final : public TraceCallback {
   public:
    Recording(EvaluationMemo& memo, TraceCallback& callback);
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    ~Recording();
    void report(const TraceEvent& event) override;
    /// Keeps the record in the memo and gives its number; kNone when the
    /// memo filled up meanwhile, which dropped it.
    std::uint32_t finish();

   private:
    friend class EvaluationMemo;
    struct ItemKey {
      const char* keyword;
      std::uint32_t path;
      TraceOutcome outcome;
      friend bool operator==(const ItemKey&, const ItemKey&) = default;
    };
    struct ItemKeyHash {
      std::size_t operator()(const ItemKey& key) const noexcept;
    };
    void add_part(std::uint32_t record);
    // Records nothing more: the memo is full.
    void drop();

    EvaluationMemo& memo_;
    TraceCallback& sink_;
    std::vector<RecordItem> items_;
    std::unordered_map<ItemKey, std::uint32_t, ItemKeyHash> index_;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> parts_;
    std::unordered_map<std::uint32_t, std::uint32_t> part_index_;
    bool finished_ = false;
    bool dropped_ = false;
  };

  /// One more visit of `entry`'s record: reported when the outermost trace
  /// ends, and part of the record being made, if any.
  void replay(const Entry& entry);

  // --- walk flags ---------------------------------------------------------
  /// Keeps the flags of a kept entry (`close`'s, null when nothing was kept).
  void keep_flags(Entry* entry, const EvaluatedFlags& flags);
  /// Sets in `flags` every flag the entry set.
  void merge_flags(const Entry& entry, EvaluatedFlags& flags) const;

  // --- the stacks' queries (context.cc) ------------------------------------
  /// A query of `pair` on stack `stack` (0 references, 1 evaluations):
  /// found at `position`, or not found.
  void note_query(int stack, ValidationContext::Pair pair, std::size_t position, bool found);

 private:
  // A place of the instance (see above) and what the memo spent there.
  struct Place {
    Json held;  // the value (identity check, as an entry's)
    std::uint64_t steps = 0;
    std::uint64_t limit = 0;
    bool raised = false;  // the limit includes the place's values
  };
  struct PlaceKey {
    const Json* instance;
    std::uint32_t path;
    friend bool operator==(const PlaceKey&, const PlaceKey&) = default;
  };
  struct PlaceKeyHash {
    std::size_t operator()(const PlaceKey& key) const noexcept;
  };
  struct Frame {
    const Json* instance;
    Place* place;              // null once the memo started afresh
    std::uint32_t heights[2];  // the stacks' sizes at the start
    std::uint32_t found_start;
    std::uint32_t pushed_start;
    std::uint32_t depth;
    std::uint32_t saved_peak;
    bool saved_exceeded;
    // False once the memo was full while it was open: what it relied on
    // went unnoted, so it keeps no entry.
    bool keeps;
    // The pairs' counts when last made unique (bound_pairs).
    std::uint32_t found_unique;
    std::uint32_t pushed_unique;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept;
  };
  struct PathNode {
    std::uint32_t parent;
    bool is_index;
    std::uint64_t index;
    std::string_view name;
  };
  struct PathKey {
    std::uint32_t parent;
    bool is_index;
    std::uint64_t index;
    std::string_view name;
    friend bool operator==(const PathKey&, const PathKey&) = default;
  };
  struct PathKeyHash {
    std::size_t operator()(const PathKey& key) const noexcept;
  };
  // A record: its own events, and the records its trace replayed or made
  // inside (each with a count), which were all made before it.
  struct Record {
    std::vector<RecordItem> items;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> parts;
  };

  // The pairs of `instance` on the stacks (the top of each) into `here_`.
  void take_pairs_of(const Json* instance);
  // Whether `entry` holds in the run's present state (`here_` taken when
  // the entry has pairs).
  bool usable(const Entry& entry) const;
  bool full() const noexcept { return kept_ >= max_bytes_; }
  // Whether the dormant visits so far wake the memo (see above), raising
  // the counts that wake it once each by the values they cover.
  bool wakes();
  // Counts `bytes` more kept and charges them to the run's budget; drops
  // the records being made, and marks the evaluations in progress as
  // keeping nothing, once the memo is full.
  void keep_bytes(std::uint64_t bytes);
  // Lets go of everything but the places that spent much (see above),
  // reporting the replays counted so far first; whether the memo has room
  // again.
  bool start_afresh();
  // Adds a path under `key.parent`, or finds it; gives its number.
  std::uint32_t add_path(const PathKey& key);
  // The place of `instance` at `path`, made on first use.
  Place* place_of(const Json& instance, std::uint32_t path);
  // Charges `steps` to `place` (none: null); stops the run once the place
  // has spent what its values allow.
  void charge_place(Place* place, std::uint64_t steps);
  // Counts what `values` grew by since it held `capacity` items.
  template <class Vector>
  void grown(const Vector& values, std::size_t capacity) {
    if (values.capacity() > capacity) keep_bytes((values.capacity() - capacity) * sizeof(typename Vector::value_type));
  }
  // Adds `entry` in front of `key`'s entries; gives its index.
  std::uint32_t keep(const Key& key, Entry entry);
  // The position of (identity, instance) on `stack`, or its size.
  std::size_t position(int stack, const void* identity, const Json* instance) const;
  // Passes a usable entry's pairs to the innermost evaluation in progress
  // when it is at the same instance.
  void pass_pairs(const Entry& entry, const Json* instance);

  ValidationContext& context_;
  std::uint32_t owner_;  // this memo's number for the frames' path cache
  std::uint64_t kept_ = 0;  // bytes, see kept_bytes
  std::uint64_t max_bytes_;
  std::uint64_t kept_fresh_ = 0;  // what was kept right after the last fresh start
  std::uint64_t fresh_starts_ = 0;
  std::unordered_map<PlaceKey, Place, PlaceKeyHash> places_;
  // The place charged last, looked up again only when another is charged.
  Place* place_ = nullptr;
  PlaceKey place_key_{nullptr, 0};
  // The units visited once, by (unit and kind, instance address): an open
  // addressing table of pairs, empty slots zero, at most half full.
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> visited_;
  std::size_t visited_count_ = 0;
  // Visits of shared units while dormant, and the count that wakes it; the
  // visits in a row at one address, and the count that wakes it (wakes).
  std::uint64_t dormant_visits_ = 0;
  std::uint64_t wake_at_;
  const Json* dormant_at_ = nullptr;
  std::uint64_t dormant_run_ = 0;
  std::uint64_t run_wake_at_;
  bool awake_;
  bool wake_raised_ = false;
  bool run_raised_ = false;
  std::unordered_map<Key, std::uint32_t, KeyHash> heads_;
  std::vector<Entry> entries_;
  std::vector<std::uintptr_t> pairs_;  // the entries' pairs: tagged identities
  std::vector<Frame> frames_;
  std::vector<std::uintptr_t> found_;   // of the evaluations in progress
  std::vector<std::uintptr_t> pushed_;  // likewise
  // The pairs of the instance `find` looks up: tag and position, by tag.
  std::vector<std::pair<std::uintptr_t, std::uint32_t>> here_;
  std::vector<PathNode> paths_;
  std::unordered_map<PathKey, std::uint32_t, PathKeyHash> path_ids_;
  void report_pending(const LazyLocation& location, TraceCallback& callback);

  std::vector<Record> records_;
  std::vector<Recording*> recordings_;  // made now, innermost last
  // The replays to report: the records visited, and the visits per record.
  std::vector<std::uint32_t> pending_;
  std::vector<std::uint64_t> pending_visits_;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> replay_heap_;  // report_pending's own
  std::vector<unsigned char> flag_pool_;
};

}  // namespace varnitel
