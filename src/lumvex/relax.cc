// The string relaxations: where an instance that is a string
// cannot fail a "type", "anyOf" or "oneOf" (parameter values and property
// names are strings), the keyword, and a node that holds nothing else, need
// only a passing instance. Entries are written with replacement, before the
// builder runs, so the builder's find-or-insert keeps them.
//
// Termination, which the Part leaves open for `relax_string_types`: each
// call keeps the set of reference pointers it has followed and follows each
// at most once (a second reference to a target only adds its own "$ref"
// entry when the target ended NeedsValid), so {"items": {"$ref": "#"}}
// ends. `walk_property_names` keeps the set of paths it has entered (the
// Part's set of schema values by address: a value of the shared JSON tree can
// sit at several places, and each place needs its entries). Both walks stop
// below kMaxSchemaWalkDepth levels.
//
// References are read as the builder reads them: leading "#" removed, then
// percent-decoded (the Part leaves decoding open; decoding keeps the paths
// written here equal to the builder's paths for the same reference).
//
// Tested by tests/cpp/lumvex/lumvex_preprocess_test.cc.

#include <charconv>       // std::to_chars
#include <unordered_set>  // std::unordered_set

#include "json/pointer.h"
#include "lumvex/analysis.h"
#include "lumvex/coverage.h"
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

class StringRelaxer {
 public:
  StringRelaxer(const Json& root, KeywordCoverageMap& map) : root_(root), map_(map) {}

  void relax(const Json& schema, const std::string& path, std::size_t depth) {
    if (depth > kMaxSchemaWalkDepth || !schema.is_object()) return;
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

 private:
  void relax_items(const Json& list, const std::string& path, std::string_view keyword, std::size_t depth) {
    std::size_t i = 0;
    for (const Json& item : list.items()) relax(item, index_path(path, keyword, i++), depth + 1);
  }

  const Json& root_;
  KeywordCoverageMap& map_;
  std::unordered_set<std::string> followed_;
};

// The walk keeps one path buffer (append a token on the way down, truncate
// on the way up). Only reference targets are remembered: the descent inside
// one value cannot loop, and meeting a place twice would only repeat the
// same replacing writes.
class PropertyNamesWalker {
 public:
  PropertyNamesWalker(const Json& root, KeywordCoverageMap& map) : root_(root), map_(map) {}

  void walk(const Json* schema, std::size_t depth) {
    std::string saved;
    bool swapped = false;
    while (true) {
      if (depth > kMaxSchemaWalkDepth || !schema->is_object()) break;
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
      relax_string_types(root_, *names, map_, path_);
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
  KeywordCoverageMap& map_;
  std::string path_;
  std::unordered_set<std::string> followed_;
};

}  // namespace

void relax_string_types(const Json& root, const Json& schema, KeywordCoverageMap& map, std::string_view path) {
  StringRelaxer(root, map).relax(schema, std::string(path), 0);
}

namespace {

// Whether the walk below could meet a "propertyNames" at all: the same
// descent without path texts, each shared value looked at once. Most schemas
// have none, and the walk with paths costs far more than this answer.
bool reaches_property_names(const Json& root, const Json& schema, std::unordered_set<const void*>& seen,
                            std::size_t depth) {
  if (depth > kMaxSchemaWalkDepth || !schema.is_object() || schema.empty()) return false;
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

void relax_property_names(const Json& schema, KeywordCoverageMap& map) {
  std::unordered_set<const void*> seen;
  if (!reaches_property_names(schema, schema, seen, 0)) return;
  PropertyNamesWalker(schema, map).walk(&schema, 0);
}

}  // namespace varnitel
