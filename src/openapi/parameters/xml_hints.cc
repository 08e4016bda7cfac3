// XML hints: one recursive walk over a body schema, following local
// references with the chain of references being followed as the cycle
// guard. A definition reached along two chains is walked once per chain, at
// each chain's own path, since the hints are keyed by path. Shared
// definitions multiply those chains, and long property names lengthen every
// key below them, so two budgets end the walk: the schemas visited and the
// bytes of the keys made (each key is a new text as long as its whole path).
// Tested by tests/cpp/openapi/openapi_xml_hints_test.cc.

#include "openapi/parameters/xml_hints.h"

#include <unordered_set>  // std::unordered_set

#include "json/pointer.h"
#include "validator/types.h"

namespace varnitel {
namespace {

std::string child_key(std::string_view path, std::string_view name) {
  std::string key;
  key.reserve(path.size() + 1 + name.size());
  if (!path.empty()) {
    key.append(path);
    key.push_back('/');
  }
  key.append(name);
  return key;
}

JsonTypeBits declared_types(const Json* type) {
  if (type == nullptr) return 0;
  if (type->is_string()) return static_cast<JsonTypeBits>(type_from_name(type->str()));
  JsonTypeBits bits = 0;
  for (const Json& item : type->items())
    if (item.is_string()) bits |= static_cast<JsonTypeBits>(type_from_name(item.str()));
  return bits;
}

std::optional<std::string> string_member(const Json& object, std::string_view name) {
  const Json* value = object.find(name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string(value->str());
}

bool bool_member(const Json& object, std::string_view name) {
  const Json* value = object.find(name);
  return value != nullptr && value->is_true();
}

class Collector {
 public:
  explicit Collector(const Json& root) : root_(root) {}

  void collect(const Json& schema, const std::string& path, std::size_t depth) {
    if (!schema.is_object() || depth > kMaxXmlHintDepth || exhausted() || !stack_space_left()) return;
    ++visits_;
    if (const Json* ref = schema.find("$ref"); ref != nullptr && ref->is_string()) {
      std::string_view text = ref->str();
      if (text.empty() || text[0] != '#') return;
      std::string_view pointer = text.substr(1);
      if (!visited_.insert(pointer).second) return;
      if (const Json* target = pointer_lookup(root_, pointer)) collect(*target, path, depth + 1);
      visited_.erase(pointer);
      return;
    }

    XmlHint hint;
    hint.types = declared_types(schema.find("type"));
    if (const Json* xml = schema.find("xml"); xml != nullptr && xml->is_object()) {
      hint.name = string_member(*xml, "name");
      hint.attribute = bool_member(*xml, "attribute");
      hint.wrapped = bool_member(*xml, "wrapped");
      hint.prefix = string_member(*xml, "prefix");
      hint.namespace_ = string_member(*xml, "namespace");
    }
    if (hint.name || hint.prefix || hint.namespace_ || hint.attribute || hint.wrapped || hint.types != 0)
      hints_.insert_or_assign(path, std::move(hint));

    if (const Json* properties = schema.find("properties"); properties != nullptr)
      for (const JsonMember& member : properties->members()) {
        if (exhausted()) return;
        collect(member.value, key_of(path, member.name()), depth + 1);
      }
    if (const Json* items = schema.find("items"); items != nullptr && !exhausted())
      collect(*items, key_of(path, "[]"), depth + 1);
    if (const Json* extra = schema.find("additionalProperties"); extra != nullptr && extra->is_object() && !exhausted())
      collect(*extra, key_of(path, "*"), depth + 1);
    for (std::string_view keyword : {"allOf", "anyOf", "oneOf"}) {
      const Json* list = schema.find(keyword);
      if (list == nullptr || !list->is_array() || exhausted()) continue;
      std::string prefix = key_of(path, keyword);
      JsonTypeBits joined = 0;
      for (std::size_t i = 0; i < list->size(); ++i) {
        if (exhausted()) break;
        std::string key = key_of(prefix, std::to_string(i));
        collect(*list->at(i), key, depth + 1);
        if (auto found = hints_.find(key); found != hints_.end()) joined |= found->second.types;
      }
      auto own = hints_.find(path);
      if (own != hints_.end() && own->second.types != 0) continue;
      if (joined == 0) continue;
      if (own != hints_.end())
        own->second.types = joined;
      else
        hints_.emplace(path, XmlHint{}).first->second.types = joined;
    }
  }

  XmlHints take() { return std::move(hints_); }

 private:
  bool exhausted() const { return visits_ >= kMaxXmlHintVisits || key_bytes_ > kMaxXmlHintKeyBytes; }

  std::string key_of(std::string_view path, std::string_view name) {
    std::string key = child_key(path, name);
    key_bytes_ += key.size();
    return key;
  }

  const Json& root_;
  XmlHints hints_;
  std::unordered_set<std::string_view> visited_;
  std::size_t visits_ = 0;
  std::size_t key_bytes_ = 0;
};

}  // namespace

XmlHints build_xml_hints(const Json& schema) {
  Collector collector(schema);
  collector.collect(schema, std::string(), 0);
  return collector.take();
}

}  // namespace varnitel
