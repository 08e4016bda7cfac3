// The schema rewrites: "xml" annotations, and readOnly or writeOnly
// properties.
//
// They rewrite by rebuilding only what changes: a walk returns the new value
// of a subtree when something in it changed and nothing otherwise, and a
// parent takes a changed child with the copy-on-write setters of the JSON
// value. Subtrees without a change keep sharing their nodes with every other
// holder of the schema (the document, hydrated copies), so a rewrite that
// finds nothing to do copies nothing.
//
// A property is marked by its own schema or by what its "$ref" chain leads
// to: in OpenAPI 3.0 a "$ref"'s siblings are ignored, so a description marks
// the component. A chain is followed from the hydrated root, where every
// target stands at its own pointer; each target's answer is kept by node,
// so every chain is followed once however many properties refer to it. A
// chain that comes back to a target on its way is marked nowhere on it,
// which, each target having one "$ref", is its answer.
//
// A subtree deeper than kMaxSchemaWalkDepth is left as it is, and a chain
// longer than that is no mark.
//
// Tested by tests/cpp/lumvex/lumvex_preprocess_test.cc.

#include <optional>       // std::optional
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <unordered_map>  // std::unordered_map
#include <vector>         // std::vector

#include "json/pointer.h"
#include "lumvex/preprocess.h"
#include "lumvex/reference.h"
#include "support/limits.h"

namespace varnitel {

namespace {

using Rewrite = std::optional<Json>;

template <class F>
Rewrite rewrite_items(const Json& array, F&& f) {
  Rewrite out;
  auto items = array.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (Rewrite changed = f(items[i])) {
      if (!out) out = array;
      *out->at_mut(i) = std::move(*changed);
    }
  }
  return out;
}

template <class F>
Rewrite rewrite_member_values(const Json& object, F&& f) {
  Rewrite out;
  for (const auto& member : object.members()) {
    if (Rewrite changed = f(member.value)) {
      if (!out) out = object;
      out->set(member.name(), std::move(*changed));
    }
  }
  return out;
}

Rewrite strip_xml(const Json& value, std::size_t depth);

Rewrite strip_xml_member(std::string_view name, const Json& value, std::size_t depth) {
  // Most members ("type", "format", "description") hold no container, and
  // only a container can hold an "xml".
  if (!value.is_object() && !value.is_array()) return std::nullopt;
  auto sub = [depth](const Json& v) { return strip_xml(v, depth + 1); };
  if (name == "if" || name == "not" || name == "then" || name == "else" || name == "contains" ||
      name == "additionalProperties")
    return sub(value);
  if (name == "items") {
    if (value.is_object()) return sub(value);
    if (value.is_array()) return rewrite_items(value, sub);
    return std::nullopt;
  }
  if (name == "allOf" || name == "anyOf" || name == "oneOf")
    return value.is_array() ? rewrite_items(value, sub) : std::nullopt;
  if (name == "properties" || name == "definitions" || name == "patternProperties")
    return value.is_object() ? rewrite_member_values(value, sub) : std::nullopt;
  if (name == "components") {
    const Json* schemas = value.find("schemas");
    if (schemas == nullptr || !schemas->is_object()) return std::nullopt;
    Rewrite changed = rewrite_member_values(*schemas, sub);
    if (!changed) return std::nullopt;
    Json out = value;
    out.set("schemas", std::move(*changed));
    return out;
  }
  return std::nullopt;
}

Rewrite strip_xml(const Json& value, std::size_t depth) {
  if (schema_walk_stops(depth)) return std::nullopt;
  if (value.is_array()) return rewrite_items(value, [depth](const Json& v) { return strip_xml(v, depth + 1); });
  if (!value.is_object()) return std::nullopt;
  Rewrite out;
  if (value.contains("xml")) {
    out = value;
    out->erase("xml");
  }
  // `value` keeps the original node alive while `out` is rewritten.
  for (const auto& member : value.members()) {
    if (member.name() == "xml") continue;
    if (Rewrite changed = strip_xml_member(member.name(), member.value, depth)) {
      if (!out) out = value;
      out->set(member.name(), std::move(*changed));
    }
  }
  return out;
}

class MarkedProperties {
 public:
  MarkedProperties(const Json& root, std::string_view marker) : root_(root), marker_(marker) {}

  Rewrite strip(const Json& value, std::size_t depth);

 private:
  bool marks_itself(const Json& schema) const {
    const Json* mark = schema.is_object() ? schema.find(marker_) : nullptr;
    return mark != nullptr && mark->is_true();
  }

  // The target of the schema's local "$ref"; null for none or nothing there.
  const Json* target_of(const Json& schema) const {
    const Json* ref = schema.is_object() ? schema.find("$ref") : nullptr;
    if (ref == nullptr || !ref->is_string() || !ref->str().starts_with('#')) return nullptr;
    auto pointer = reference_pointer(ref->str());
    return pointer ? pointer_lookup(root_, *pointer) : nullptr;
  }

  bool marked(const Json& schema);

  const Json& root_;
  std::string_view marker_;
  std::unordered_map<const void*, bool> targets_;  // by node: the chain from there is marked
};

bool MarkedProperties::marked(const Json& schema) {
  if (marks_itself(schema)) return true;
  std::vector<const void*> chain;
  bool answer = false;
  for (const Json* at = target_of(schema); at != nullptr; at = target_of(*at)) {
    const void* node = at->identity();
    if (node == nullptr) break;  // no object with members
    auto [known, added] = targets_.try_emplace(node, false);
    if (!added) {  // answered before, or on this chain: a loop
      answer = known->second;
      break;
    }
    chain.push_back(node);
    if (marks_itself(*at)) {
      answer = true;
      break;
    }
    if (chain.size() > kMaxSchemaWalkDepth) break;
  }
  for (const void* node : chain) targets_[node] = answer;
  return answer;
}

Rewrite MarkedProperties::strip(const Json& value, std::size_t depth) {
  if (schema_walk_stops(depth)) return std::nullopt;
  auto sub = [this, depth](const Json& v) { return strip(v, depth + 1); };
  if (value.is_array()) return rewrite_items(value, sub);
  if (!value.is_object()) return std::nullopt;
  Rewrite out;
  if (const Json* properties = value.find("properties"); properties != nullptr && properties->is_object()) {
    std::vector<std::string> names;
    for (const auto& member : properties->members())
      if (marked(member.value)) names.emplace_back(member.name());
    if (!names.empty()) {
      out = value;
      Json kept = *properties;
      for (const auto& name : names) kept.erase(name);
      out->set("properties", std::move(kept));
      if (const Json* required = value.find("required"); required != nullptr && required->is_array()) {
        std::vector<Json> remaining;
        for (const Json& item : required->items()) {
          bool listed = false;
          for (const auto& name : names) listed = listed || (item.is_string() && item.str() == name);
          if (!listed) remaining.push_back(item);
        }
        // A list the removal empties goes as a whole: Draft 4's meta-schema
        // refuses an empty "required", and in later drafts it could never
        // fail, so its keyword could never be covered.
        if (remaining.size() != required->size()) {
          if (remaining.empty())
            out->erase("required");
          else
            out->set("required", Json::array(std::move(remaining)));
        }
      }
    }
  }
  // Walk the members of the object as rewritten so far; `snapshot` keeps a
  // rewritten node alive while `out` takes the changed values. Nothing is
  // copied until something changes.
  Json snapshot = out ? *out : Json();
  const Json& walked = out ? snapshot : value;
  for (const auto& member : walked.members()) {
    if (!member.value.is_object() && !member.value.is_array()) continue;
    if (Rewrite child = sub(member.value)) {
      if (!out) out = value;
      out->set(member.name(), std::move(*child));
    }
  }
  return out;
}

}  // namespace

void strip_xml_annotations(Json& schema) {
  if (Rewrite out = strip_xml(schema, 0)) schema = std::move(*out);
}

void strip_read_only_properties(Json& schema) {
  if (Rewrite out = MarkedProperties(schema, "readOnly").strip(schema, 0)) schema = std::move(*out);
}

void strip_write_only_properties(Json& schema) {
  if (Rewrite out = MarkedProperties(schema, "writeOnly").strip(schema, 0)) schema = std::move(*out);
}

}  // namespace varnitel
