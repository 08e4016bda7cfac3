// The index of the member names the preparation steps look for.
//
// A value is looked through member by member; a container whose inside
// held at least kRememberedNodes containers is remembered by its heap node,
// and the node is held so that no later value can take its address. The
// schemas of one build are hydrated from the parts of one document, so
// after the first schema that reaches a part, the part costs one lookup.
//
// Tested by tests/cpp/lumvex/lumvex_preprocess_test.cc.

#include <cstdint>  // std::uint8_t, std::uintptr_t

#include "lumvex/preprocess.h"
#include "support/limits.h"

namespace varnitel {

namespace {

constexpr std::size_t kRememberedNodes = 8;

std::uint8_t name_bit(std::string_view name, const Json& value) noexcept {
  switch (name.size()) {
    case 2:
      return name == "id" && value.is_string() ? SchemaMemberIndex::kLegacyId : 0;
    case 3:
      if (name == "xml") return SchemaMemberIndex::kXml;
      return name == "$id" && value.is_string() ? SchemaMemberIndex::kOutside : 0;
    case 4:
      if (name != "$ref") return 0;
      return value.is_string() && !value.str().starts_with('#') ? SchemaMemberIndex::kOutside : 0;
    case 7:
      if (name != "$schema" || !value.is_string()) return 0;
      return SchemaMemberIndex::kMetaSchema | (value.str().starts_with('#') ? 0 : SchemaMemberIndex::kOutside);
    case 8:
      return name == "readOnly" ? SchemaMemberIndex::kReadOnly : 0;
    case 9:
      return name == "writeOnly" ? SchemaMemberIndex::kWriteOnly : 0;
    case 13:
      return name == "propertyNames" ? SchemaMemberIndex::kPropertyNames : 0;
    default:
      return 0;
  }
}

std::size_t slot_of(const void* id, std::size_t mask) noexcept {
  auto bits = reinterpret_cast<std::uintptr_t>(id);
  return static_cast<std::size_t>((bits >> 4) * 0x9e3779b97f4a7c15ULL >> 20) & mask;
}

}  // namespace

std::uint8_t SchemaMemberIndex::names_within(const Json& value) {
  std::size_t containers = 0;
  return scan(value, 0, containers);
}

std::uint8_t SchemaMemberIndex::scan(const Json& value, std::size_t depth, std::size_t& containers) {
  const void* id = value.identity();
  if (id == nullptr || (!value.is_object() && !value.is_array())) return 0;  // scalars and empty containers
  // Beyond the walk bound every name may occur: the answer only ever lets
  // a step be skipped, never adds work.
  if (schema_walk_stops(depth)) return kAll;
  if (!table_.empty()) {
    std::size_t mask = table_.size() - 1;
    for (std::size_t at = slot_of(id, mask); table_[at].id != nullptr; at = (at + 1) & mask)
      if (table_[at].id == id) return table_[at].names;
  }
  std::size_t inside = 0;
  std::uint8_t names = 0;
  if (value.is_object()) {
    for (const JsonMember& member : value.members()) {
      names |= name_bit(member.name(), member.value);
      names |= scan(member.value, depth + 1, inside);
    }
  } else {
    for (const Json& item : value.items()) names |= scan(item, depth + 1, inside);
  }
  containers += inside + 1;
  if (inside >= kRememberedNodes) remember(value, names);
  return names;
}

void SchemaMemberIndex::remember(const Json& value, std::uint8_t names) {
  if (2 * (held_.size() + 1) > table_.size()) {
    std::vector<Slot> old(table_.empty() ? 64 : table_.size() * 2);
    old.swap(table_);
    std::size_t mask = table_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.id == nullptr) continue;
      std::size_t at = slot_of(slot.id, mask);
      while (table_[at].id != nullptr) at = (at + 1) & mask;
      table_[at] = slot;
    }
  }
  const void* id = value.identity();
  std::size_t mask = table_.size() - 1;
  std::size_t at = slot_of(id, mask);
  while (table_[at].id != nullptr) at = (at + 1) & mask;
  table_[at] = {id, names};
  held_.push_back(value);
}

}  // namespace varnitel
