// A JSON Pointer fragment followed through a resource. The fragment is
// percent-decoded first (so "%2F" splits a token), then split at "/";
// array steps take a decimal index (an optional "+", leading zeros
// allowed), object steps an unescaped member name. Whenever the steps since
// the resource's start (or the last identifier entered) form a path of
// subresource keywords, the value reached is a subresource and its
// identifier becomes the base. Every value stepped into that names a draft
// in "$schema" sets the draft from there on, as it does for the compiler's
// nested schemas: a schema reached by pointer is read in the draft it sits
// in, not in the draft of the resource that holds it.

#include <cstdint>  // std::uint64_t
#include <initializer_list>  // std::initializer_list
#include <optional>  // std::optional
#include <string>   // std::string
#include <vector>   // std::vector

#include "json/pointer.h"
#include "referencing/resolver_pointer.h"
#include "support/utf8.h"

namespace varnitel {
namespace {

struct Segment {
  bool is_index;
  std::string name;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" with two hexadecimal digits becomes that byte; any other "%" stays.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The length of the invalid UTF-8 sequence at the start of `rest`, or none
// when the text ends inside a sequence that could still have been valid.
std::optional<std::size_t> invalid_sequence_length(std::string_view rest) {
  auto lead = static_cast<unsigned char>(rest[0]);
  std::size_t expected = lead >= 0xF5 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
  std::size_t good = 1;
  while (good < expected && good < rest.size() && (static_cast<unsigned char>(rest[good]) & 0xC0) == 0x80) ++good;
  if (good == rest.size() && good < expected) return std::nullopt;
  return good;
}

std::expected<std::uint64_t, ArrayIndexError> parse_index(std::string_view token) {
  if (token.empty()) return std::unexpected(ArrayIndexError::Empty);
  if (token.front() == '+') {
    token.remove_prefix(1);
    if (token.empty()) return std::unexpected(ArrayIndexError::InvalidDigit);
  }
  std::uint64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::unexpected(ArrayIndexError::InvalidDigit);
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::unexpected(ArrayIndexError::Overflow);
    value = value * 10 + digit;
  }
  return value;
}

bool in(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view candidate : names)
    if (candidate == name) return true;
  return false;
}

// Keywords whose value is one schema.
bool holds_one_schema(Draft draft, std::string_view name) {
  switch (draft) {
    case Draft::Draft4: return in(name, {"additionalItems", "additionalProperties", "not"});
    case Draft::Draft6:
      return in(name, {"additionalItems", "additionalProperties", "contains", "not", "propertyNames"});
    case Draft::Draft7:
      return in(name, {"additionalItems", "additionalProperties", "contains", "not", "propertyNames", "else", "if",
                       "then"});
    case Draft::Draft201909:
      return in(name, {"additionalItems", "additionalProperties", "contains", "contentSchema", "else", "if", "not",
                       "propertyNames", "then", "unevaluatedItems", "unevaluatedProperties"});
    case Draft::Draft202012:
    case Draft::Unknown:
      return in(name, {"if", "then", "else", "not", "items", "contains", "contentSchema", "propertyNames",
                       "additionalProperties", "unevaluatedItems", "unevaluatedProperties"});
  }
  return false;
}

// Keywords whose value is an array or map of schemas.
bool holds_schemas(Draft draft, std::string_view name) {
  if (in(name, {"allOf", "anyOf", "oneOf", "definitions", "patternProperties", "properties"})) return true;
  if (draft >= Draft::Draft201909 && in(name, {"$defs", "dependentSchemas"})) return true;
  return draft >= Draft::Draft202012 && name == "prefixItems";
}

// Whether the steps lead from a resource to a subschema: every name is a
// keyword of the draft (array-or-map keywords consume the next step too) and
// the path ends after a whole keyword step. Up to 2019-09, an "items" or
// "dependencies" step settles it when the value reached is an object.
bool is_subresource_path(Draft draft, const std::vector<Segment>& segments, const Json& target) {
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].is_index) continue;
    std::string_view name = segments[i].name;
    if (draft <= Draft::Draft201909 && (name == "items" || name == "dependencies") && target.is_object()) return true;
    if (holds_one_schema(draft, name)) continue;
    if (!holds_schemas(draft, name) || i + 1 == segments.size()) return false;
    ++i;
  }
  return true;
}

}  // namespace

std::expected<Resolved, ReferenceError> walk_pointer(Resolver resolver, const Json& root, Draft draft,
                                                     std::string_view fragment) {
  std::string decoded = percent_decode(fragment.substr(1));
  std::size_t valid = utf8_valid_prefix(decoded);
  if (valid != decoded.size())
    return std::unexpected(ReferenceError::InvalidPercentEncoding{
        std::string(fragment), valid, invalid_sequence_length(std::string_view(decoded).substr(valid))});

  const Json* target = &root;
  const Json* draft_source = nullptr;
  std::vector<Segment> segments;
  std::string_view rest = decoded;
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view token = rest.substr(0, slash);
    if (target->is_array()) {
      auto index = parse_index(token);
      if (!index)
        return std::unexpected(
            ReferenceError::InvalidArrayIndex{std::string(fragment), std::string(token), index.error()});
      if (*index >= target->size()) return std::unexpected(ReferenceError::PointerToNowhere{std::string(fragment)});
      target = target->at(static_cast<std::size_t>(*index));
      segments.push_back(Segment{true, {}});
    } else {
      PointerToken name(token);
      const Json* member = target->find(name.view());
      if (member == nullptr) return std::unexpected(ReferenceError::PointerToNowhere{std::string(fragment)});
      target = member;
      segments.push_back(Segment{false, std::string(name.view())});
    }
    // The keywords on the way are the container's; the value reached reads
    // its identifier, and everything below it, under its own "$schema".
    Draft container = draft;
    if (const Json* meta = target->find("$schema"); meta != nullptr && meta->is_string()) {
      draft = detect_draft(draft, *target);
      draft_source = target;
    }
    if (is_subresource_path(container, segments, *target)) {
      auto entered = resolver.enter_subresource(*target, draft);
      if (!entered) return std::unexpected(std::move(entered).error());
      if (!same_uri(entered->base(), resolver.base())) segments.clear();
      resolver = *std::move(entered);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return Resolved{target, std::move(resolver), draft, draft_source};
}

}  // namespace varnitel
