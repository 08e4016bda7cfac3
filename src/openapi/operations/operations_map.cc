/*
 * Keeps the path templates in insertion order and the operations of each template in its path
 * item. Building upserts a template text to get its path item, then gives each method the next
 * position, where the code and its operation share one index. Lookups run the same way, from text
 * to entry index and from code to operation.
 */
#include "openapi/operations/operations_map.h"

#include "support/panic.h"

namespace varnitel {

std::size_t PathItem::size() const noexcept {
  std::size_t n = 0;
  // The result is one past the last filled position, so gaps count: codes at 0 and 2 give 3.
  for (std::size_t i = 0; i < methods.size(); ++i)
    if (methods[i] != HttpMethod::None) n = i + 1;
  return n;
}

Operation* operation_slot(PathItem& item, HttpMethod method) {
  std::size_t n = item.size();
  // There is room for sixteen codes but only nine operations, so a tenth insertion returns nullptr
  // and leaves the item unchanged.
  if (n >= PathItem::kSlots) return nullptr;
  item.methods[n] = method;
  if (!item.operations[n]) item.operations[n].emplace();
  return &*item.operations[n];
}

Operation* find_operation_slot(PathItem& item, HttpMethod method) noexcept {
  // The first match decides, even when its position holds no operation and a later one has the
  // same code.
  for (std::size_t i = 0; i < item.methods.size(); ++i)
    if (item.methods[i] == method) return i < PathItem::kSlots && item.operations[i] ? &*item.operations[i] : nullptr;
  return nullptr;
}

const Operation* find_operation_slot(const PathItem& item, HttpMethod method) noexcept {
  return find_operation_slot(const_cast<PathItem&>(item), method);
}

void check_path_item_slot(const PathItem& item, std::size_t position) {
  if (!is_valid_method(static_cast<std::uint8_t>(item.methods[position]))) panic("Invalid method index");
  if (position >= PathItem::kSlots) panic("Missing operation");
  if (!item.operations[position]) panic("This operation was inserted");
}

void PathMap::reserve(std::size_t count) {
  entries_.reserve(count);
  index_.reserve(count);
}

// The returned reference points into the entry vector, so an upsert that makes the vector
// reallocate invalidates it.
PathItem& PathMap::upsert(std::string_view text) {
  if (auto found = index_.find(text); found != index_.end()) return entries_[found->second].item;
  // Taken before the push, the size is the index the new entry will have.
  index_.emplace(std::string(text), entries_.size());
  entries_.push_back({std::string(text), PathItem{}});
  return entries_.back().item;
}

std::optional<std::size_t> PathMap::find(std::string_view text) const {
  auto found = index_.find(text);
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

OperationsMap new_operations_map(std::size_t capacity, std::optional<std::string_view> base_path,
                                 std::optional<std::string_view> location) {
  OperationsMap map;
  map.paths.reserve(capacity);
  if (base_path) {
    std::string_view trimmed = *base_path;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    map.base_path = std::string(trimmed);
  }
  if (location) map.location = std::string(*location);
  return map;
}

}  // namespace varnitel
