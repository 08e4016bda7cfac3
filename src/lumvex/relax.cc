// The string relaxations: where an instance that is a string
// cannot fail a "type", "anyOf" or "oneOf" (parameter values and property
// names are strings), the keyword, and a node that holds nothing else, need
// only a passing instance. Entries are written with replacement, before the
// builder runs, so the builder's find-or-insert keeps them.
//
// Termination and cost: a `StringTypeRelaxer` keeps the set of reference
// pointers it has followed and follows each at most once (a second
// reference to a target only adds its own "$ref" entry when the target
// ended NeedsValid), so {"items": {"$ref": "#"}} ends, and the schemas one
// relaxer is given (a form's properties, every "propertyNames" of a body)
// share that set, so a component many of them reach is walked once. The
// property-names walk follows each reference once as well. Both walks stop
// below kMaxSchemaWalkDepth levels.
//
// References are read as the builder reads them: leading "#" removed, then
// percent-decoded (decoding keeps the paths written here equal to the
// builder's paths for the same reference).
//
// Tested by tests/cpp/lumvex/lumvex_preprocess_test.cc.

#include <algorithm>      // std::max
#include <charconv>       // std::to_chars
#include <cstdint>        // std::uint32_t, std::uintptr_t
#include <utility>        // std::pair
#include <vector>         // std::vector
#include <unordered_set>  // std::unordered_set

#include "json/pointer.h"
#include "lumvex/analysis.h"
#include "lumvex/coverage.h"
#include "lumvex/preprocess.h"
#include "lumvex/reference.h"
#include "support/limits.h"

namespace varnitel {

namespace {

const KeywordEntry kNodeNeedsValid = KeywordEntry::make(EntryKind::Node, Satisfiability::NeedsValid);
const KeywordEntry kKeywordNeedsValid = KeywordEntry::make(EntryKind::Keyword, Satisfiability::NeedsValid);

bool names_string(const Json& type) {
  if (type.is_string()) return type.str() == "string";
  if (!type.is_array()) return false;
  for (const Json& item : type.items())
    if (item.is_string() && item.str() == "string") return true;
  return false;
}

// Every member is `keyword` or an annotation keyword.
bool only_besides_annotations(const Json& object, std::string_view keyword) {
  for (const auto& member : object.members())
    if (member.name() != keyword && !is_annotation_keyword(member.name())) return false;
  return true;
}

// An anyOf/oneOf item that admits every string (only its "type" is read).
bool admits_strings(const Json& item) {
  if (item.is_true()) return true;
  if (!item.is_object()) return false;
  if (const Json* type = item.find("type")) return names_string(*type);
  for (const auto& member : item.members())
    if (!is_annotation_keyword(member.name())) return false;
  return true;
}

std::string index_path(std::string_view path, std::string_view keyword, std::size_t index) {
  std::string out = join_pointer(path, keyword);
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
  out += '/';
  out.append(digits, end);
  return out;
}

}  // namespace

void StringTypeRelaxer::relax(const Json& schema, std::string_view path) { relax(schema, std::string(path), 0); }

void StringTypeRelaxer::relax(const Json& schema, const std::string& path, std::size_t depth) {
  if (schema_walk_stops(depth) || !schema.is_object()) return;
  if (const Json* ref = schema.find("$ref"); ref != nullptr && ref->is_string()) {
    auto pointer = reference_pointer(ref->str());
    const Json* target = pointer ? pointer_lookup(root_, *pointer) : nullptr;
    if (target == nullptr) return;
    if (followed_.insert(*pointer).second) relax(*target, *pointer, depth + 1);
    const KeywordEntry* entry = map_.find(*pointer);
    if (entry != nullptr && entry->kind == EntryKind::Node && entry->sat() == Satisfiability::NeedsValid)
      keyword_map_insert(map_, join_pointer(path, "$ref"), kKeywordNeedsValid);
    return;
  }
  if (const Json* type = schema.find("type"); type != nullptr && names_string(*type)) {
    keyword_map_insert(map_, join_pointer(path, "type"), kKeywordNeedsValid);
    if (only_besides_annotations(schema, "type")) keyword_map_insert(map_, path, kNodeNeedsValid);
  }
  if (const Json* items = schema.find("items")) relax(*items, join_pointer(path, "items"), depth + 1);
  for (std::string_view keyword : {"anyOf", "oneOf"}) {
    const Json* list = schema.find(keyword);
    if (list == nullptr || !list->is_array() || list->empty()) continue;
    bool admits = false;
    for (const Json& item : list->items()) admits = admits || admits_strings(item);
    if (admits) {
      keyword_map_insert(map_, join_pointer(path, keyword), kKeywordNeedsValid);
      if (only_besides_annotations(schema, keyword)) keyword_map_insert(map_, path, kNodeNeedsValid);
    }
    relax_items(*list, path, keyword, depth);
  }
  if (const Json* all_of = schema.find("allOf"); all_of != nullptr && all_of->is_array())
    relax_items(*all_of, path, "allOf", depth);
}

void StringTypeRelaxer::relax_items(const Json& list, const std::string& path, std::string_view keyword,
                                    std::size_t depth) {
  std::size_t i = 0;
  for (const Json& item : list.items()) relax(item, index_path(path, keyword, i++), depth + 1);
}

namespace {

// Which schemas of a walk from the root can lead to a "propertyNames": the
// graph of every schema the walk could enter (members of "properties" and
// "patternProperties", "additionalProperties", "items", the items of
// "anyOf", "oneOf" and "allOf", and the target of a "$ref", which replaces
// the rest of its object), then, backwards from the schemas that hold a
// "propertyNames", everything that leads to one. No depth bound and every
// reference followed: the answer "cannot" is certain, "may" is checked.
class PropertyNamesReach {
 public:
  explicit PropertyNamesReach(const Json& root) : root_(root) {
    add(root);
    for (std::uint32_t at = 0; at < nodes_.size(); ++at) expand(at);
    if (holders_.empty()) return;
    // Reverse the edges and mark everything that leads to a holder.
    std::vector<std::uint32_t> start(nodes_.size() + 1, 0);
    for (auto [from, to] : edges_) ++start[to + 1];
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<std::uint32_t> sources(edges_.size());
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (auto [from, to] : edges_) sources[next[to]++] = from;
    reaches_.assign(nodes_.size(), false);
    std::vector<std::uint32_t> stack = holders_;
    for (std::uint32_t at : stack) reaches_[at] = true;
    while (!stack.empty()) {
      std::uint32_t at = stack.back();
      stack.pop_back();
      for (std::uint32_t i = start[at]; i < start[at + 1]; ++i) {
        std::uint32_t from = sources[i];
        if (reaches_[from]) continue;
        reaches_[from] = true;
        stack.push_back(from);
      }
    }
  }

  // False only when no walk from the root through `schema` can meet a
  // "propertyNames". A schema the graph did not see answers true.
  bool may_reach(const Json& schema) const {
    if (reaches_.empty()) return false;  // no "propertyNames" at all
    const void* id = schema.identity();
    if (id == nullptr) return false;  // scalars and empty containers lead nowhere
    std::uint32_t at = find(id);
    return at == kNone || reaches_[at];
  }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  static std::size_t slot_of(const void* id, std::size_t mask) {
    auto bits = reinterpret_cast<std::uintptr_t>(id);
    return static_cast<std::size_t>((bits >> 4) * 0x9e3779b97f4a7c15ULL >> 20) & mask;
  }

  std::uint32_t find(const void* id) const {
    std::size_t mask = table_.size() - 1;
    for (std::size_t at = slot_of(id, mask);; at = (at + 1) & mask) {
      if (table_[at].first == nullptr) return kNone;
      if (table_[at].first == id) return table_[at].second;
    }
  }

  // The node of an object schema, entered into the graph when new.
  std::uint32_t add(const Json& schema) {
    const void* id = schema.identity();
    if (id == nullptr || !schema.is_object()) return kNone;
    if (2 * (nodes_.size() + 1) > table_.size()) grow();
    std::size_t mask = table_.size() - 1;
    std::size_t at = slot_of(id, mask);
    for (; table_[at].first != nullptr; at = (at + 1) & mask)
      if (table_[at].first == id) return table_[at].second;
    auto index = static_cast<std::uint32_t>(nodes_.size());
    table_[at] = {id, index};
    nodes_.push_back(&schema);
    return index;
  }

  void grow() {
    std::vector<std::pair<const void*, std::uint32_t>> old(std::max<std::size_t>(64, table_.size() * 2));
    old.swap(table_);
    std::size_t mask = table_.size() - 1;
    for (const auto& entry : old) {
      if (entry.first == nullptr) continue;
      std::size_t at = slot_of(entry.first, mask);
      while (table_[at].first != nullptr) at = (at + 1) & mask;
      table_[at] = entry;
    }
  }

  void edge(std::uint32_t from, const Json& to) {
    std::uint32_t target = add(to);
    if (target != kNone) edges_.emplace_back(from, target);
  }

  void expand(std::uint32_t at) {
    const Json& schema = *nodes_[at];
    if (schema.contains("propertyNames")) holders_.push_back(at);
    if (const Json* ref = schema.find("$ref"); ref != nullptr && ref->is_string()) {
      auto pointer = reference_pointer(ref->str());
      if (const Json* target = pointer ? pointer_lookup(root_, *pointer) : nullptr) edge(at, *target);
      return;
    }
    for (const auto& member : schema.members()) {
      std::string_view name = member.name();
      const Json& value = member.value;
      if (name == "properties" || name == "patternProperties") {
        for (const auto& sub : value.members()) edge(at, sub.value);
      } else if (name == "additionalProperties" || name == "items") {
        edge(at, value);
      } else if (name == "anyOf" || name == "oneOf" || name == "allOf") {
        for (const Json& item : value.items()) edge(at, item);
      }
    }
  }

  const Json& root_;
  std::vector<const Json*> nodes_;
  std::vector<std::pair<const void*, std::uint32_t>> table_;  // identity → node, open addressing
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges_;
  std::vector<std::uint32_t> holders_;  // nodes with a "propertyNames" member
  std::vector<bool> reaches_;           // empty: no holder at all
};

// The walk keeps one path buffer (append a token on the way down, truncate
// on the way up). Only reference targets are remembered: the descent inside
// one value cannot loop, and meeting a place twice would only repeat the
// same replacing writes.
class PropertyNamesWalker {
 public:
  PropertyNamesWalker(const Json& root, KeywordCoverageMap& map, const PropertyNamesReach& reach)
      : root_(root), reach_(reach), relaxer_(root, map) {}

  void walk(const Json* schema, std::size_t depth) {
    // What cannot lead to a "propertyNames" writes nothing. Leaving it out
    // also leaves its references unfollowed, which only matters for targets
    // that lead nowhere either.
    if (!reach_.may_reach(*schema)) return;
    std::string saved;
    bool swapped = false;
    while (true) {
      if (schema_walk_stops(depth) || !schema->is_object()) break;
      const Json* ref = schema->find("$ref");
      if (ref == nullptr || !ref->is_string()) {
        visit(*schema, depth);
        break;
      }
      auto pointer = reference_pointer(ref->str());
      const Json* target = pointer ? pointer_lookup(root_, *pointer) : nullptr;
      if (target == nullptr || !followed_.insert(*pointer).second) break;
      // A reference continues at its target under the target's own pointer.
      if (!swapped) {
        saved = path_;
        swapped = true;
      }
      path_ = std::move(*pointer);
      schema = target;
      ++depth;
    }
    if (swapped) path_ = std::move(saved);
  }

 private:
  void visit(const Json& schema, std::size_t depth) {
    std::size_t base = path_.size();
    if (const Json* names = schema.find("propertyNames")) {
      path_ += "/propertyNames";
      relaxer_.relax(*names, path_);
      path_.resize(base);
    }
    for (std::string_view keyword : {"properties", "patternProperties"}) {
      const Json* members = schema.find(keyword);
      if (members == nullptr || !members->is_object()) continue;
      for (const auto& member : members->members()) {
        path_ += '/';
        path_ += keyword;
        path_ += '/';
        write_pointer_token(path_, member.name());
        walk(&member.value, depth + 1);
        path_.resize(base);
      }
    }
    if (const Json* additional = schema.find("additionalProperties"); additional != nullptr && additional->is_object()) {
      path_ += "/additionalProperties";
      walk(additional, depth + 1);
      path_.resize(base);
    }
    if (const Json* items = schema.find("items")) {
      path_ += "/items";
      walk(items, depth + 1);
      path_.resize(base);
    }
    for (std::string_view keyword : {"anyOf", "oneOf", "allOf"}) {
      const Json* list = schema.find(keyword);
      if (list == nullptr || !list->is_array()) continue;
      std::size_t i = 0;
      for (const Json& item : list->items()) {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, i++).ptr;
        path_ += '/';
        path_ += keyword;
        path_ += '/';
        path_.append(digits, end);
        walk(&item, depth + 1);
        path_.resize(base);
      }
    }
  }

  const Json& root_;
  const PropertyNamesReach& reach_;
  StringTypeRelaxer relaxer_;  // one for every "propertyNames": each target relaxed once
  std::string path_;
  std::unordered_set<std::string> followed_;
};

}  // namespace

void relax_string_types(const Json& root, const Json& schema, KeywordCoverageMap& map, std::string_view path) {
  StringTypeRelaxer(root, map).relax(schema, path);
}

namespace {

// Whether the walk below could meet a "propertyNames" at all: the same
// descent without path texts, each shared value looked at once. Most schemas
// have none, and the walk with paths costs far more than this answer.
bool reaches_property_names(const Json& root, const Json& schema, std::unordered_set<const void*>& seen,
                            std::size_t depth) {
  if (schema_walk_stops(depth) || !schema.is_object() || schema.empty()) return false;
  if (!seen.insert(schema.identity()).second) return false;
  if (schema.contains("propertyNames")) return true;
  if (const Json* ref = schema.find("$ref"); ref != nullptr && ref->is_string()) {
    auto pointer = reference_pointer(ref->str());
    const Json* target = pointer ? pointer_lookup(root, *pointer) : nullptr;
    return target != nullptr && reaches_property_names(root, *target, seen, depth + 1);
  }
  for (std::string_view keyword : {"properties", "patternProperties"})
    if (const Json* members = schema.find(keyword))
      for (const auto& member : members->members())
        if (reaches_property_names(root, member.value, seen, depth + 1)) return true;
  for (std::string_view keyword : {"additionalProperties", "items"})
    if (const Json* sub = schema.find(keyword); sub && reaches_property_names(root, *sub, seen, depth + 1))
      return true;
  for (std::string_view keyword : {"anyOf", "oneOf", "allOf"})
    if (const Json* list = schema.find(keyword))
      for (const Json& item : list->items())
        if (reaches_property_names(root, item, seen, depth + 1)) return true;
  return false;
}

}  // namespace

void relax_property_names(const Json& schema, KeywordCoverageMap& map, SchemaMemberIndex* members) {
  if (members != nullptr && !(members->names_within(schema) & SchemaMemberIndex::kPropertyNames)) return;
  PropertyNamesReach reach(schema);
  if (!reach.may_reach(schema)) return;  // the common case: nothing to find
  std::unordered_set<const void*> seen;
  if (!reaches_property_names(schema, schema, seen, 0)) return;
  PropertyNamesWalker(schema, map, reach).walk(&schema, 0);
}

}  // namespace varnitel
