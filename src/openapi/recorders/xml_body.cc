// XML bodies as JSON values. The body schema's XML hints say, for each
// place an element or attribute can take, which JSON types it admits (so
// the text 42 becomes a number where the schema wants one), which names are
// attributes and which elements wrap arrays. Attributes and child elements
// become members, repeated children an array, text beside them "#text".
//
// Elements are keyed by their local names (prefixes dropped). An element
// or attribute that carries the XML name an "xml" object gives its
// property is stored under the property's name, with that property's
// hint, so the value reaches the schema it belongs to.
//
// One recursion level per element; the reader refuses nesting beyond its
// max_depth (128), so no body can exhaust the stack: at some 600 bytes a
// level (-O2), where the thread's stack is short the rest is read on a stack
// of its own.
// Tested by tests/cpp/recorders/recorders_xml_test.cc.

#include <cmath>          // std::isfinite
#include <unordered_map>  // std::unordered_map

#include "multipart/multipart.h"  // trim_white_space
#include "openapi/parameters/parse.h"
#include "openapi/parameters/query.h"
#include "openapi/recorders/recording.h"
#include "support/stack_guard.h"
#include "support/utf8.h"

namespace varnitel {
namespace {

std::string_view local_name(std::string_view name) noexcept {
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string join_path(std::string_view path, std::string_view segment) {
  if (path.empty()) return std::string(segment);
  std::string out;
  out.reserve(path.size() + 1 + segment.size());
  out.append(path);
  out.push_back('/');
  out.append(segment);
  return out;
}

char lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_nocase(std::string_view text, std::string_view lower_word) noexcept {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (lower(text[i]) != lower_word[i]) return false;
  return true;
}

Json empty_value(JsonTypeBits types) {
  if (types & kTypeString) return Json::string("");
  if (types & kTypeObject) return Json::empty_object();
  if (types & kTypeArray) return Json::empty_array();
  return Json();
}

bool admits(JsonTypeBits types, const Json& value) {
  switch (value.kind()) {
    case JsonKind::Null:
      return types & kTypeNull;
    case JsonKind::Boolean:
      return types & kTypeBoolean;
    case JsonKind::String:
      return types & kTypeString;
    case JsonKind::Object:
      return types & kTypeObject;
    case JsonKind::Array:
      return true;
    case JsonKind::Number:
      return (types & kTypeNumber) || ((types & kTypeInteger) && value.to_int64().has_value());
  }
  return false;
}

// The members of one element's children, in arrival order until the end,
// where they are sorted like every JSON object.
class Children {
 public:
  struct Slot {
    std::string key;
    Json value;
    std::vector<Json> items;  // the elements while the member is an array
    bool is_array = false;
    std::string_view key_text() const noexcept { return key; }
  };

  void insert(std::string_view key, Json value, const XmlHint* hint) {
    if (auto at = index_.find(slots_, key)) {
      Slot& slot = slots_[*at];
      if (!slot.is_array) {
        slot.is_array = true;
        slot.items.push_back(std::move(slot.value));
      }
      slot.items.push_back(std::move(value));
      return;
    }
    Slot& slot = slots_.emplace_back();
    slot.key = key;
    if (value.is_array()) {
      slot.is_array = true;
      slot.items.assign(value.items().begin(), value.items().end());
    } else if (hint != nullptr && (hint->types & kTypeArray) && !admits(hint->types, value)) {
      slot.is_array = true;
      slot.items.push_back(std::move(value));
    } else {
      slot.value = std::move(value);
    }
    index_.added(slots_, key);
  }

  bool empty() const noexcept { return slots_.empty(); }

  void move_into(std::vector<JsonMember>& members) {
    for (Slot& slot : slots_)
      members.push_back({Json::string(slot.key), slot.is_array ? Json::array(std::move(slot.items)) : std::move(slot.value)});
  }

 private:
  std::vector<Slot> slots_;
  QueryKeyIndex index_;
};

class Converter {
 public:
  Converter(std::string_view body, const XmlHints& hints) : reader_(body), hints_(hints) {
    // XML name under a parent path → the path of the property that carries
    // it, for every "xml" name that differs from its property's name.
    for (const auto& [path, hint] : hints_) {
      if (!hint.name) continue;
      std::size_t slash = path.rfind('/');
      std::string_view parent = slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
      std::string_view property = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
      if (property == *hint.name || property == "[]") continue;
      std::string key(parent);
      key.push_back('\0');
      key.append(*hint.name);
      by_xml_name_.emplace(std::move(key), path);
    }
  }

  std::expected<Json, XmlError> convert() {
    for (;;) {
      auto event = reader_.next();
      if (!event) return std::unexpected(event.error());
      switch (event->kind) {
        case XmlEventKind::StartTag:
        case XmlEventKind::EmptyTag:
          // The root's name is never used, but like every name it must be text.
          if (!is_valid_utf8(event->name)) return std::unexpected(XmlError::NotUtf8);
          return event->kind == XmlEventKind::StartTag ? element("", event->attributes)
                                                       : empty_element("", event->attributes);
        case XmlEventKind::End:
          return Json();
        default:
          break;  // prolog, comments, text before the root
      }
    }
  }

 private:
  const XmlHint* hint(std::string_view path) const {
    auto it = hints_.find(path);
    return it == hints_.end() ? nullptr : &it->second;
  }
  JsonTypeBits types_at(std::string_view path) const {
    const XmlHint* h = hint(path);
    return h != nullptr ? h->types : 0;
  }

  // Where a named node under `path` belongs: its key and its own path.
  struct Place {
    std::string key;
    std::string path;
  };
  Place place(std::string_view path, std::string_view local) const {
    std::string own = join_path(path, local);
    if (hint(own) == nullptr && !by_xml_name_.empty()) {
      std::string key(path);
      key.push_back('\0');
      key.append(local);
      auto it = by_xml_name_.find(key);
      if (it != by_xml_name_.end()) {
        const std::string& property_path = it->second;
        std::size_t slash = property_path.rfind('/');
        return {slash == std::string::npos ? property_path : property_path.substr(slash + 1), property_path};
      }
    }
    return {std::string(local), std::move(own)};
  }

  std::expected<Json, XmlError> attributes(std::string_view path, std::span<const XmlAttribute> list) {
    std::vector<JsonMember> members;
    std::string value;
    for (const XmlAttribute& attribute : list) {
      std::string_view name = local_name(attribute.name);
      if (!is_valid_utf8(name) || !is_valid_utf8(attribute.value)) return std::unexpected(XmlError::NotUtf8);
      value.clear();
      if (!append_xml_unescaped(value, attribute.value)) return std::unexpected(XmlError::InvalidReference);
      Place where = place(path, name);
      const XmlHint* h = hint(where.path);
      if (h != nullptr && h->attribute)
        members.push_back({Json::string(where.key), typed_text_value(value, h->types)});
      else
        members.push_back({Json::string(name), typed_text_value(value, 0)});
    }
    return Json::object(std::move(members));
  }

  std::expected<Json, XmlError> empty_element(std::string_view path, std::span<const XmlAttribute> list) {
    auto object = attributes(path, list);
    if (!object) return object;
    if (!object->empty()) return object;
    return empty_value(types_at(path));
  }

  std::expected<Json, XmlError> element(std::string_view path, std::span<const XmlAttribute> list) {
    if (!stack_space_left()) return on_own_stack([&] { return element(path, list); });
    const XmlHint* own = hint(path);
    const bool wrapped = own != nullptr && own->wrapped;
    auto attribute_object = attributes(path, list);  // before the reader moves on
    if (!attribute_object) return attribute_object;

    Children children;
    std::vector<Json> items;  // a wrapped element's children, in order
    std::string text;
    std::string run;
    for (;;) {
      auto event = reader_.next();
      if (!event) return std::unexpected(event.error());
      switch (event->kind) {
        case XmlEventKind::StartTag:
        case XmlEventKind::EmptyTag: {
          std::string_view name = local_name(event->name);
          if (!is_valid_utf8(name)) return std::unexpected(XmlError::NotUtf8);
          Place where = wrapped ? Place{std::string(name), join_path(path, "[]")} : place(path, name);
          auto value = event->kind == XmlEventKind::StartTag ? element(where.path, event->attributes)
                                                             : empty_element(where.path, event->attributes);
          if (!value) return value;
          if (wrapped)
            items.push_back(std::move(*value));
          else
            children.insert(where.key, std::move(*value), hint(where.path));
          break;
        }
        case XmlEventKind::Text:
          if (!is_valid_utf8(event->text)) return std::unexpected(XmlError::NotUtf8);
          run.clear();
          if (!append_xml_unescaped(run, event->text)) return std::unexpected(XmlError::InvalidReference);
          if (!trim_white_space(run).empty()) text.append(run);
          break;
        case XmlEventKind::CData:
          if (!is_valid_utf8(event->text)) return std::unexpected(XmlError::NotUtf8);
          text.append(event->text);
          break;
        case XmlEventKind::End:
          return std::unexpected(XmlError::UnexpectedEnd);
        case XmlEventKind::EndTag:
          return finish(path, wrapped, std::move(*attribute_object), children, items, text);
        default:
          break;  // comments, processing instructions
      }
    }
  }

  Json finish(std::string_view path, bool wrapped, Json attribute_object, Children& children,
              std::vector<Json>& items, const std::string& text) {
    if (wrapped) return Json::array(std::move(items));
    if (children.empty() && attribute_object.empty()) {
      if (!text.empty()) return typed_text_value(text, types_at(path));
      return empty_value(types_at(path));
    }
    std::vector<JsonMember> members(attribute_object.members().begin(), attribute_object.members().end());
    children.move_into(members);  // a child replaces an attribute of its name
    if (!text.empty()) members.push_back({Json::string("#text"), typed_text_value(text, 0)});
    return Json::object(std::move(members));
  }

  XmlReader reader_;
  const XmlHints& hints_;
  std::unordered_map<std::string, std::string> by_xml_name_;
};

}  // namespace

Json typed_text_value(std::string_view text, JsonTypeBits types) {
  if (types == 0) {
    if (equals_nocase(text, "true")) return Json::boolean(true);
    if (equals_nocase(text, "false")) return Json::boolean(false);
    if (text == "+" || text == "-") return Json::string(text);
    if (auto integer = read_integer_text(text, true)) return std::move(*integer);
    if (auto number = read_number_value(text); number && !number->is_null()) return std::move(*number);
    return Json::string(text);
  }
  if ((types & kTypeNull) && equals_nocase(text, "null")) return Json();
  if (types & kTypeBoolean) {
    if (equals_nocase(text, "true") || text == "1") return Json::boolean(true);
    if (equals_nocase(text, "false") || text == "0") return Json::boolean(false);
  }
  const bool string_admitted = types & kTypeString;
  if ((types & kTypeInteger) && !string_admitted) {
    if (auto integer = read_integer_text(text, true)) return std::move(*integer);
  }
  if ((types & kTypeNumber) && !string_admitted) {
    if (auto number = read_number_value(text); number && !number->is_null()) return std::move(*number);
  }
  return Json::string(text);
}

std::expected<Json, XmlError> xml_to_json(std::string_view body, const XmlHints& hints) {
  return Converter(body, hints).convert();
}

std::string xml_error_text(XmlError error) {
  switch (error) {
    case XmlError::Syntax: return "malformed markup";
    case XmlError::MismatchedEndTag: return "an end tag that closes no open element";
    case XmlError::MalformedAttribute: return "a malformed attribute";
    case XmlError::DuplicateAttribute: return "an attribute given twice";
    case XmlError::UnexpectedEnd: return "the body ends inside an element";
    case XmlError::TooDeep: return "elements nested too deep";
    case XmlError::InvalidReference: return "an unknown entity or a bad character reference";
    case XmlError::NotUtf8: return "text that is not UTF-8";
  }
  return "malformed markup";
}

}  // namespace varnitel
