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
#include <charconv>   // std::to_chars
#include <unordered_map>  // std::unordered_map

#include "json/pointer.h"
#include "lumvex/analysis.h"
#include "lumvex/coverage.h"
#include "lumvex/reference.h"
#include "support/limits.h"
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

class Builder {
 public:
  Builder(const Json& root, Draft draft, std::unordered_set<std::string>& visited, KeywordCoverageMap& map)
      : root_(root), draft_(draft), visited_(visited), map_(map), answers_(root) {}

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

  // Entries are appended and settled once the walk is over (see
  // KeywordCoverageMap::settle): the first entry at a path wins either way.
  void insert(EntryKind kind, Satisfiability s) {
    map_.append_unsettled(path_, kind, static_cast<std::uint8_t>(s));
  }

  // Appends "/" and a token (escaped) or an index; returns the length to
  // truncate back to.
  std::size_t push(std::string_view token) {
    std::size_t mark = path_.size();
    path_ += '/';
    write_pointer_token(path_, token);
    return mark;
  }
  std::size_t push(std::size_t index) {
    std::size_t mark = path_.size();
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    path_ += '/';
    path_.append(digits, end);
    return mark;
  }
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
  Draft draft_;
  std::unordered_set<std::string>& visited_;
  KeywordCoverageMap& map_;
  std::string path_;
  // What each "$ref" text met in this walk names. A large schema repeats
  // its references many times; each text is read, looked up and analysed
  // once (the analysis depends only on the target and the root).
  struct Reference {
    const Json* target = nullptr;  // nullptr: the text names nothing
    std::string pointer;
    Satisfiability satisfiability = Satisfiability::Both;
    bool asked = false;  // `visited_` has been asked about its pointer
  };
  std::unordered_map<std::string_view, Reference> references_;
  ReferenceAnswers answers_;  // the analysis of every target, shared by the walk
};

void Builder::walk(const Json& schema, std::size_t depth) {
  if (depth > kMaxSchemaWalkDepth) return;
  if (schema.is_object() && !schema.empty()) {
    bool bare_reference = draft_ <= Draft::Draft7 && schema.contains("$ref");
    for (const auto& m : schema.members()) {
      if (bare_reference && m.name() != "$ref") continue;
      const Rule* rule = rule_of(m.name());
      if (rule == nullptr) continue;
      std::size_t mark = push(m.name());
      member(*rule, m.value, depth);
      pop(mark);
    }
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
        if (all || items.size() == 1) s = S::NeedsValid;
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
      reference(v, depth);
      return;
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
      path_ = r.pointer;
      walk(*r.target, depth + 1);
      path_ = std::move(saved);
    }
  }
  insert(EntryKind::Keyword, r.satisfiability);
}

}  // namespace

void build_keyword_map(const Json& root, const Json& schema, Draft draft, std::unordered_set<std::string>& visited_refs,
                       std::string_view path, KeywordCoverageMap& map) {
  Builder(root, draft, visited_refs, map).walk_at(schema, path);
  map.settle();
}

}  // namespace varnitel
