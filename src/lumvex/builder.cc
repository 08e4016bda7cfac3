// The keyword coverage map builder: one walk over a schema that
// enters an entry for every place the validator's trace can report, with
// the satisfiability the analysis proves.
//
// The walk keeps one path buffer: entering a member appends "/" and the
// escaped key, leaving truncates, and following a reference swaps in the
// target's pointer; entries are inserted by view, so the only allocations
// are the keys the map keeps. Entries are appended as met and settled when
// the walk ends, where the first entry at a path wins, as find-or-insert
// would have it: entries the early writers made and the Node of a walked
// subschema keep their kind and satisfiability.
//
// With a memo, the walk of a reference target is recorded: the entries it
// appends, in order, and the "$ref" members it meets, which are followed
// again at replay (what a reference leads to depends on the root and on
// what this walk has already visited; everything else depends only on the
// target's value, its pointer and the draft). A later walk of the same
// target (same pointer, the very same value, same draft) from a depth that
// leaves its own levels under the bound replays the record; a record whose
// walk met the bound is not kept.
//
// Bounds: a reference target is walked once per top-level walk (the set of
// walked pointer texts), which ends reference cycles, and the analysis of
// the targets shares its answers across the walk, so the work follows the
// size of the schema graph, not the number of paths through it; and the walk enters no
// schema deeper than kMaxSchemaWalkDepth levels (subschemas plus followed
// references), entering nothing below that point, so deep schemas cannot
// exhaust the stack.
//
// Tested by tests/cpp/lumvex/lumvex_builder_test.cc and, on real API
// descriptions, lumvex_testdata_test.cc.

#include <algorithm>  // std::lower_bound, std::is_sorted
#include <array>      // std::array
#include <memory>     // std::unique_ptr
#include <unordered_map>  // std::unordered_map

#include "json/pointer.h"
#include "lumvex/analysis.h"
#include "lumvex/coverage.h"
#include "lumvex/reference.h"
#include "support/limits.h"
#include "validator/keyword_reach.h"
#include "validator/options.h"
#include "validator/types.h"

namespace varnitel {

namespace {

enum class Rule : std::uint8_t {
  PlainKeyword,    // Keyword, Both
  Format,          // NeedsValid for "byte" and "binary"
  Pattern,         // universal / never-matching
  MinimumZero,     // minLength, minItems, minProperties: NeedsValid for 0
  ExclusiveFlag,   // exclusiveMaximum, exclusiveMinimum: NeedsValid for false
  UniqueItems,     // NeedsValid for false
  Nullable,        // NeedsValid for true
  Example,         // Example entry
  Enum,            // Elements, then the Keyword (Both)
  Type,            // Elements, then the Keyword (NeedsValid when all seven types)
  Required,        // Elements (Both), then the Keyword
  Dependencies,    // dependency lists or subschemas, then the Keyword
  AllOf,           // subschemas, then the Keyword
  AnyOf,
  OneOf,
  PrefixItems,     // subschemas, then the Keyword
  Items,           // subschemas (array) or one subschema (no Keyword)
  Properties,      // member subschemas, then the Keyword
  Additional,      // additionalProperties and the like
  Not,             // Keyword for an always-valid value, else the subschema
  Subschema,       // if, then, else, contains, propertyNames
  Reference,       // $ref
};

struct RuleEntry {
  std::string_view key;
  Rule rule;
};

// Sorted by key (byte order) for binary search; keys not listed are skipped.
constexpr std::array kRules = {
    RuleEntry{"$dynamicRef", Rule::PlainKeyword},
    RuleEntry{"$recursiveRef", Rule::PlainKeyword},
    RuleEntry{"$ref", Rule::Reference},
    RuleEntry{"additionalItems", Rule::Additional},
    RuleEntry{"additionalProperties", Rule::Additional},
    RuleEntry{"allOf", Rule::AllOf},
    RuleEntry{"anyOf", Rule::AnyOf},
    RuleEntry{"const", Rule::PlainKeyword},
    RuleEntry{"contains", Rule::Subschema},
    RuleEntry{"contentEncoding", Rule::PlainKeyword},
    RuleEntry{"contentMediaType", Rule::PlainKeyword},
    RuleEntry{"default", Rule::Example},
    RuleEntry{"dependencies", Rule::Dependencies},
    RuleEntry{"dependentRequired", Rule::Dependencies},
    RuleEntry{"dependentSchemas", Rule::Dependencies},
    RuleEntry{"else", Rule::Subschema},
    RuleEntry{"enum", Rule::Enum},
    RuleEntry{"example", Rule::Example},
    RuleEntry{"exclusiveMaximum", Rule::ExclusiveFlag},
    RuleEntry{"exclusiveMinimum", Rule::ExclusiveFlag},
    RuleEntry{"format", Rule::Format},
    RuleEntry{"if", Rule::Subschema},
    RuleEntry{"items", Rule::Items},
    RuleEntry{"maxContains", Rule::PlainKeyword},
    RuleEntry{"maxItems", Rule::PlainKeyword},
    RuleEntry{"maxLength", Rule::PlainKeyword},
    RuleEntry{"maxProperties", Rule::PlainKeyword},
    RuleEntry{"maximum", Rule::PlainKeyword},
    RuleEntry{"minContains", Rule::PlainKeyword},
    RuleEntry{"minItems", Rule::MinimumZero},
    RuleEntry{"minLength", Rule::MinimumZero},
    RuleEntry{"minProperties", Rule::MinimumZero},
    RuleEntry{"minimum", Rule::PlainKeyword},
    RuleEntry{"multipleOf", Rule::PlainKeyword},
    RuleEntry{"not", Rule::Not},
    RuleEntry{"nullable", Rule::Nullable},
    RuleEntry{"oneOf", Rule::OneOf},
    RuleEntry{"pattern", Rule::Pattern},
    RuleEntry{"patternProperties", Rule::Properties},
    RuleEntry{"prefixItems", Rule::PrefixItems},
    RuleEntry{"properties", Rule::Properties},
    RuleEntry{"propertyNames", Rule::Subschema},
    RuleEntry{"required", Rule::Required},
    RuleEntry{"then", Rule::Subschema},
    RuleEntry{"type", Rule::Type},
    RuleEntry{"unevaluatedItems", Rule::Additional},
    RuleEntry{"unevaluatedProperties", Rule::Additional},
    RuleEntry{"uniqueItems", Rule::UniqueItems},
    RuleEntry{"x-nullable", Rule::Nullable},
};

static_assert(std::is_sorted(kRules.begin(), kRules.end(),
                             [](const RuleEntry& a, const RuleEntry& b) { return a.key < b.key; }));

// Every member of every walked schema is looked up here, so the search
// compares bytes inline instead of calling memcmp for each probe.
bool key_less(std::string_view a, std::string_view b) noexcept {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  return a.size() < b.size();
}

const Rule* rule_of(std::string_view key) {
  auto it = std::lower_bound(kRules.begin(), kRules.end(), key,
                             [](const RuleEntry& entry, std::string_view k) { return key_less(entry.key, k); });
  return it != kRules.end() && it->key == key ? &it->rule : nullptr;
}

// "0", "00", "+0": an optional "+", then zeros only.
bool is_unsigned_zero_text(const Json& value) {
  if (!value.is_number()) return false;
  std::string_view text = value.number_text();
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  return text.find_first_not_of('0') == std::string_view::npos;
}

// One walk of a reference target as a sequence: the entries it appended
// (path, kind, satisfiability) and, where it met a "$ref" member, the member
// (a view into the held target) with its path and depth below the target.
struct WalkRecord {
  struct Step {
    std::uint32_t path_start;
    std::uint32_t path_length;
    const Json* reference;  // a "$ref" member's value; null for an entry
    std::uint32_t depth;    // of a "$ref": below the target
    EntryKind kind;
    std::uint8_t satisfiability;
  };
  Json target;  // held, so that its identity stays its own
  std::string paths;
  std::vector<Step> steps;
  std::size_t height = 0;  // the deepest level its own walk entered, below the target

  std::string_view path(const Step& step) const { return std::string_view(paths).substr(step.path_start, step.path_length); }
};

}  // namespace

class KeywordMapMemo {
 public:
  // Keyed by the draft and whether unchecked keywords are marked (`marks`).
  const WalkRecord* find(Draft draft, bool marks, std::string_view pointer, const Json& target) {
    key_.assign(1, static_cast<char>(draft));
    key_ += marks ? '1' : '0';
    key_ += pointer;
    auto found = records_.find(key_);
    if (found == records_.end()) return nullptr;
    for (const auto& record : found->second) {
      const Json& held = record->target;
      bool same = held.identity() != nullptr || target.identity() != nullptr ? held.identity() == target.identity()
                                                                               : held == target;
      if (same) return record.get();
    }
    return nullptr;
  }
  void keep(Draft draft, bool marks, std::string_view pointer, std::unique_ptr<WalkRecord> record) {
    key_.assign(1, static_cast<char>(draft));
    key_ += marks ? '1' : '0';
    key_ += pointer;
    records_[key_].push_back(std::move(record));
  }

 private:
  std::unordered_map<std::string, std::vector<std::unique_ptr<WalkRecord>>> records_;
  std::string key_;
};

std::shared_ptr<KeywordMapMemo> new_keyword_map_memo() { return std::make_shared<KeywordMapMemo>(); }

namespace {

class Builder {
 public:
  Builder(const Json& root, Draft draft, std::unordered_set<std::string>& visited, KeywordCoverageMap& map,
          KeywordMapMemo* memo, const CompilerConfig* config)
      : root_(root),
        root_draft_(draft),
        draft_(draft),
        visited_(visited),
        map_(map),
        memo_(memo),
        config_(config),
        answers_(root) {}

  void walk_at(const Json& schema, std::string_view path) {
    path_.assign(path);
    walk(schema, 0);
  }

 private:
  // Enters `schema` at the path in `path_` (restored on return).
  void walk(const Json& schema, std::size_t depth);
  // Handles one member; `path_` holds the keyword's path.
  void member(Rule rule, const Json& value, std::size_t depth);
  void reference(const Json& value, std::size_t depth);
  // A reference target at the pointer in `path_`: replayed, or walked (and
  // recorded, with a memo).
  void walk_target(const Json& target, std::size_t depth);
  void replay(const WalkRecord& record, std::size_t depth);

  // Entries are appended and settled once the walk is over (see
  // KeywordCoverageMap::settle): the first entry at a path wins either way.
  void insert(EntryKind kind, Satisfiability s) {
    map_.append_unsettled(path_, kind, static_cast<std::uint8_t>(s));
    if (!recordings_.empty() && recordings_.back().quiet == 0) record_step(nullptr, 0, kind, s);
  }

  void record_step(const Json* reference, std::size_t depth, EntryKind kind, Satisfiability s) {
    Recording& recording = recordings_.back();
    WalkRecord& record = *recording.record;
    record.steps.push_back({static_cast<std::uint32_t>(record.paths.size()), static_cast<std::uint32_t>(path_.size()),
                            reference, static_cast<std::uint32_t>(depth - recording.start), kind,
                            static_cast<std::uint8_t>(s)});
    record.paths += path_;
  }

  // Appends "/" and a token (escaped) or an index; returns the length to
  // truncate back to.
  std::size_t push(std::string_view token) { return push_pointer_token(path_, token); }
  std::size_t push(std::size_t index) { return push_pointer_index(path_, index); }
  void pop(std::size_t mark) { path_.resize(mark); }

  void walk_items(const Json& array, std::size_t depth) {
    std::size_t i = 0;
    for (const Json& item : array.items()) {
      std::size_t mark = push(i++);
      walk(item, depth + 1);
      pop(mark);
    }
  }

  const Json& root_;
  Draft root_draft_;
  Draft draft_;  // of the schema object being walked: a "$schema" there chooses it
  std::unordered_set<std::string>& visited_;
  KeywordCoverageMap& map_;
  KeywordMapMemo* memo_;
  const CompilerConfig* config_;  // with it, the keywords its validator never evaluates are marked
  std::string path_;
  // The target walks being recorded, innermost last. While a "$ref" member
  // is followed its record is quiet: the member is one step of its own.
  struct Recording {
    std::unique_ptr<WalkRecord> record;
    std::size_t start = 0;
    int quiet = 0;
    bool cut = false;  // the walk met the depth bound somewhere
  };
  std::vector<Recording> recordings_;
  // What each "$ref" text met in this walk names. A large schema repeats
  // its references many times; each text is read, looked up and analysed
  // once (the analysis depends only on the target and the root).
  struct Reference {
    const Json* target = nullptr;  // nullptr: the text names nothing
    std::string pointer;
    Draft draft = Draft::Draft202012;  // the target's, by where it sits in the root
    Satisfiability satisfiability = Satisfiability::Both;
    bool asked = false;  // `visited_` has been asked about its pointer
  };
  std::unordered_map<std::string_view, Reference> references_;
  ReferenceAnswers answers_;  // the analysis of every target, shared by the walk
};

void Builder::walk(const Json& schema, std::size_t depth) {
  if (schema_walk_stops(depth)) {
    if (!recordings_.empty()) recordings_.back().cut = true;
    return;
  }
  if (!recordings_.empty()) {
    Recording& recording = recordings_.back();
    recording.record->height = std::max(recording.record->height, depth - recording.start);
  }
  Draft outer = draft_;
  if (schema.is_object() && !schema.empty()) {
    // The root's draft is the caller's (`schema_draft`, as its compilation
    // chose it); below, a "$schema" switches as the compiler's children do,
    // and a reference target starts in the draft of its place in the root.
    if (depth > 0) draft_ = detect_draft(draft_, schema);
    bool bare_reference = draft_ <= Draft::Draft7 && schema.contains("$ref");
    for (const auto& m : schema.members()) {
      if (bare_reference && m.name() != "$ref") continue;
      const Rule* rule = rule_of(m.name());
      if (rule == nullptr) continue;
      std::size_t mark = push(m.name());
      // What no value can reach is no coverage target, nor is anything below it.
      if (config_ != nullptr && keyword_never_evaluated(*config_, draft_, schema, m.name(), m.value))
        insert(EntryKind::Unsupported, static_cast<Satisfiability>(UnsupportedReason::NotChecked));
      else
        member(*rule, m.value, depth);
      pop(mark);
    }
    draft_ = outer;
  }
  Satisfiability s = is_always_valid(schema)   ? Satisfiability::NeedsValid
                     : is_unsatisfiable(schema) ? Satisfiability::NeedsInvalid
                                                : Satisfiability::Both;
  insert(EntryKind::Node, s);
}

void Builder::member(Rule rule, const Json& v, std::size_t depth) {
  using S = Satisfiability;
  switch (rule) {
    case Rule::PlainKeyword:
      insert(EntryKind::Keyword, S::Both);
      return;
    case Rule::Format:
      insert(EntryKind::Keyword, v.is_string() && (v.str() == "byte" || v.str() == "binary") ? S::NeedsValid : S::Both);
      return;
    case Rule::Pattern: {
      S s = S::Both;
      if (v.is_string()) {
        if (is_universal_pattern(v.str()))
          s = S::NeedsValid;
        else if (is_never_matching_pattern(v.str()))
          s = S::NeedsInvalid;
      }
      insert(EntryKind::Keyword, s);
      return;
    }
    case Rule::MinimumZero:
      insert(EntryKind::Keyword, is_unsigned_zero_text(v) ? S::NeedsValid : S::Both);
      return;
    case Rule::ExclusiveFlag:
    case Rule::UniqueItems:
      insert(EntryKind::Keyword, v.is_false() ? S::NeedsValid : S::Both);
      return;
    case Rule::Nullable:
      insert(EntryKind::Keyword, v.is_true() ? S::NeedsValid : S::Both);
      return;
    case Rule::Example:
      insert(EntryKind::Example, S::Both);
      return;
    case Rule::Enum:
    case Rule::Type: {
      if (!v.is_array()) {
        insert(EntryKind::Keyword, S::Both);
        return;
      }
      std::size_t i = 0;
      std::uint8_t types = 0;
      for (const Json& item : v.items()) {
        std::size_t mark = push(i++);
        insert(EntryKind::Element, S::NeedsValid);
        pop(mark);
        if (item.is_string()) types |= type_from_name(item.str());
      }
      insert(EntryKind::Keyword, rule == Rule::Type && types == kAllJsonTypes ? S::NeedsValid : S::Both);
      return;
    }
    case Rule::Required: {
      std::size_t count = v.is_array() ? v.size() : 0;
      for (std::size_t i = 0; i < count; ++i) {
        std::size_t mark = push(i);
        insert(EntryKind::Element, S::Both);
        pop(mark);
      }
      insert(EntryKind::Keyword, S::Both);
      return;
    }
    case Rule::Dependencies:
      for (const auto& m : v.members()) {
        std::size_t mark = push(m.name());
        if (m.value.is_array()) {
          for (std::size_t j = 0; j < m.value.size(); ++j) {
            std::size_t item_mark = push(j);
            insert(EntryKind::Element, S::Both);
            pop(item_mark);
          }
          insert(EntryKind::Element, S::Both);
        } else {
          walk(m.value, depth + 1);
        }
        pop(mark);
      }
      insert(EntryKind::Keyword, S::Both);
      return;
    case Rule::AllOf:
    case Rule::AnyOf:
    case Rule::OneOf: {
      if (!v.is_array()) {
        insert(EntryKind::Keyword, S::Both);
        return;
      }
      walk_items(v, depth);
      S s = S::Both;
      auto items = v.items();
      if (rule == Rule::AnyOf) {
        bool any = false;
        for (const Json& item : items) any = any || is_always_valid(item);
        if (any || types_cover_all(items)) s = S::NeedsValid;
      } else if (rule == Rule::AllOf) {
        bool all = true;
        for (const Json& item : items) all = all && is_always_valid(item);
        if (all) s = S::NeedsValid;
      }
      insert(EntryKind::Keyword, s);
      return;
    }
    case Rule::PrefixItems:
      if (v.is_array()) walk_items(v, depth);
      insert(EntryKind::Keyword, S::Both);
      return;
    case Rule::Items:
      if (v.is_array()) {
        walk_items(v, depth);
        insert(EntryKind::Keyword, S::Both);
      } else {
        walk(v, depth + 1);
      }
      return;
    case Rule::Properties: {
      if (!v.is_object()) {
        insert(EntryKind::Keyword, S::Both);
        return;
      }
      bool all_valid = true;
      for (const auto& m : v.members()) {
        std::size_t mark = push(m.name());
        walk(m.value, depth + 1);
        pop(mark);
        all_valid = all_valid && is_always_valid(m.value);
      }
      insert(EntryKind::Keyword, all_valid ? S::NeedsValid : S::Both);
      return;
    }
    case Rule::Additional:
      if (is_always_valid(v)) {
        if (v.is_object() && !v.empty()) walk(v, depth + 1);
        insert(EntryKind::Keyword, S::NeedsValid);
      } else {
        walk(v, depth + 1);
      }
      return;
    case Rule::Not:
      if (v.is_true() || (v.is_object() && v.empty()))
        insert(EntryKind::Keyword, S::NeedsInvalid);
      else
        walk(v, depth + 1);
      return;
    case Rule::Subschema:
      walk(v, depth + 1);
      return;
    case Rule::Reference:
      if (recordings_.empty()) {
        reference(v, depth);
        return;
      }
      record_step(&v, depth, EntryKind::Keyword, S::Both);
      ++recordings_.back().quiet;
      reference(v, depth);
      --recordings_.back().quiet;
      return;
  }
}

void Builder::walk_target(const Json& target, std::size_t depth) {
  if (memo_ == nullptr) {
    walk(target, depth);
    return;
  }
  if (const WalkRecord* record = memo_->find(draft_, config_ != nullptr, path_, target);
      record != nullptr && depth + record->height <= kMaxSchemaWalkDepth) {
    replay(*record, depth);
    return;
  }
  auto record = std::make_unique<WalkRecord>();
  record->target = target;
  recordings_.push_back({std::move(record), depth, 0, false});
  walk(target, depth);
  Recording done = std::move(recordings_.back());
  recordings_.pop_back();
  if (!done.cut) memo_->keep(draft_, config_ != nullptr, path_, std::move(done.record));
}

void Builder::replay(const WalkRecord& record, std::size_t depth) {
  for (const WalkRecord::Step& step : record.steps) {
    if (step.reference == nullptr) {
      map_.append_unsettled(record.path(step), step.kind, step.satisfiability);
      continue;
    }
    path_.assign(record.path(step));
    reference(*step.reference, depth + step.depth);
  }
}

void Builder::reference(const Json& value, std::size_t depth) {
  if (!value.is_string()) {
    insert(EntryKind::Keyword, Satisfiability::Both);
    return;
  }
  auto [found, fresh] = references_.try_emplace(value.str());
  Reference& r = found->second;
  if (fresh) {
    auto pointer = reference_pointer(value.str());
    r.target = pointer ? pointer_lookup(root_, *pointer) : nullptr;
    if (r.target != nullptr) {
      r.pointer = std::move(*pointer);
      // As the compiler's lookup reads it: whatever draft the referrer is in.
      r.draft = draft_at_pointer(root_draft_, root_, r.pointer);
      r.satisfiability = answers_.target_always_valid(*r.target) ? Satisfiability::NeedsValid
                         : is_unsatisfiable(*r.target)            ? Satisfiability::NeedsInvalid
                                                                  : Satisfiability::Both;
    }
  }
  if (r.target == nullptr) {
    insert(EntryKind::Keyword, Satisfiability::Both);
    return;
  }
  // Only the first sight of a text can find its pointer unwalked.
  if (!r.asked) {
    r.asked = true;
    if (visited_.insert(r.pointer).second) {
      std::string saved = std::move(path_);
      Draft referrer = draft_;
      path_ = r.pointer;
      draft_ = r.draft;
      walk_target(*r.target, depth + 1);
      draft_ = referrer;
      path_ = std::move(saved);
    }
  }
  insert(EntryKind::Keyword, r.satisfiability);
}

}  // namespace

void build_keyword_map(const Json& root, const Json& schema, Draft draft, std::unordered_set<std::string>& visited_refs,
                       std::string_view path, KeywordCoverageMap& map, KeywordMapMemo* memo,
                       const CompilerConfig* config) {
  Builder(root, draft, visited_refs, map, memo, config).walk_at(schema, path);
  map.settle();
}

}  // namespace varnitel
