#include "json/value.h"

#include <algorithm>     // std::stable_sort
#include <charconv>      // std::from_chars, std::to_chars
#include <iterator>      // std::size
#include <new>           // placement new
#include <system_error>  // std::errc

#include "json/number.h"
#include "support/sanitizers.h"
#include "support/stack_guard.h"

#if defined(VARNITEL_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>  // ASAN_POISON_MEMORY_REGION
#endif

namespace varnitel {

using json_detail::Node;

namespace {

// Freed nodes of up to kCachedNodeBytes wait, a list per size class, for
// the next node of their class made on the same thread, up to kCachedBytes
// a thread. A recorder reads a body, traces it and lets it go, and the next
// body's nodes have the same sizes: the general allocator would coalesce
// their blocks and split them again each time, a tenth of reading and
// tracing a body of many small objects. A node of a cached size gets the
// whole of its class's block, so any block on a list holds any node of that
// class. The classes are the sizes the general allocator hands out anyway
// (16 bytes a step, less its 8-byte header: 24, 40, 56, ...), so asking for
// a class's whole block costs no more than asking for the node's own size.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kHeader = 8;
constexpr std::size_t kClasses = 32;
constexpr std::size_t kCachedNodeBytes = kClasses * kGrain + kHeader;
constexpr std::size_t kCachedBytes = std::size_t{1} << 20;

// The bytes of the blocks of size class `size` (from 1).
constexpr std::size_t class_bytes(std::size_t size) noexcept { return size * kGrain + kHeader; }

// A waiting block of `bytes` keeps the address of the next one on its list
// in its last word.
void*& next_block(void* block, std::size_t bytes) noexcept {
  return *reinterpret_cast<void**>(static_cast<char*>(block) + bytes - sizeof(void*));
}

// A waiting block is unreadable to the address sanitizer, its node's count
// of references first, so a value used after its release is still
// reported; its last word stays readable, as the leak check follows no
// pointer held in poisoned memory.
void set_waiting(void* block, std::size_t bytes, bool waiting) noexcept {
#if defined(VARNITEL_ADDRESS_SANITIZER)
  if (waiting)
    ASAN_POISON_MEMORY_REGION(block, bytes - sizeof(void*));
  else
    ASAN_UNPOISON_MEMORY_REGION(block, bytes - sizeof(void*));
#else
  static_cast<void>(block), static_cast<void>(bytes), static_cast<void>(waiting);
#endif
}

enum class CacheState : unsigned char { Unowned, Owned, Gone };

// Trivially destructible, so a node costs one thread-local access; the
// owner below, made as the first block is cached, gives the blocks back as
// the thread ends.
struct NodeCache {
  void* lists[kClasses];
  std::size_t bytes;
  CacheState state;
};
constinit thread_local NodeCache node_cache{};

struct NodeCacheOwner {
  bool made = false;
  ~NodeCacheOwner() {
    // Nodes other thread-local objects let go after this go straight back.
    node_cache.state = CacheState::Gone;
    for (std::size_t i = 0; i < std::size(node_cache.lists); ++i) {
      const std::size_t bytes = class_bytes(i + 1);
      while (void* block = node_cache.lists[i]) {
        set_waiting(block, bytes, false);
        node_cache.lists[i] = next_block(block, bytes);
        ::operator delete(block);
      }
    }
    node_cache.bytes = 0;
  }
};
thread_local NodeCacheOwner node_cache_owner;

// The size class of a block of `bytes` (1 for up to 24 bytes), or 0 when
// such blocks are not cached.
std::size_t size_class(std::size_t bytes) noexcept {
  std::size_t size = bytes <= class_bytes(1) ? 1 : (bytes - kHeader + kGrain - 1) / kGrain;
  return size <= kClasses ? size : 0;
}

void* take_block(std::size_t bytes) {
  std::size_t size = size_class(bytes);
  if (size == 0) return ::operator new(bytes);
  NodeCache& cache = node_cache;
  void*& list = cache.lists[size - 1];
  if (void* block = list) {
    set_waiting(block, class_bytes(size), false);
    list = next_block(block, class_bytes(size));
    cache.bytes -= class_bytes(size);
    return block;
  }
  return ::operator new(class_bytes(size));
}

// `bytes` may be less than the block was made with (an object that lost
// members keeps its node): the block then waits among smaller ones.
void give_block(void* block, std::size_t bytes) noexcept {
  std::size_t size = size_class(bytes);
  NodeCache& cache = node_cache;
  if (size != 0 && cache.state != CacheState::Gone && cache.bytes + class_bytes(size) <= kCachedBytes) {
    if (cache.state == CacheState::Unowned) [[unlikely]] {
      node_cache_owner.made = true;
      cache.state = CacheState::Owned;
    }
    next_block(block, class_bytes(size)) = cache.lists[size - 1];
    cache.lists[size - 1] = block;
    cache.bytes += class_bytes(size);
    set_waiting(block, class_bytes(size), true);
    return;
  }
  ::operator delete(block);
}

Node* allocate_node(std::size_t payload_bytes, std::size_t size) {
  void* memory = take_block(sizeof(Node) + payload_bytes);
  Node* n = new (memory) Node;
  n->refs.store(1, std::memory_order_relaxed);
  n->size = size;
  return n;
}

// Lets go of a node whose contents are destroyed or moved out.
void free_node(Node* n, std::size_t payload_bytes) noexcept {
  n->~Node();
  give_block(n, sizeof(Node) + payload_bytes);
}

Json* node_items(Node* n) { return reinterpret_cast<Json*>(n + 1); }
JsonMember* node_members(Node* n) { return reinterpret_cast<JsonMember*>(n + 1); }

bool name_less(const JsonMember& a, const JsonMember& b) { return a.name() < b.name(); }

}  // namespace

Json Json::make_text(JsonKind kind, std::string_view text) {
  Json j;
  if (text.size() <= kInlineCapacity) {
    if (!text.empty()) std::memcpy(j.raw_, text.data(), text.size());  // an empty view may hold null
    j.size_ = static_cast<std::uint8_t>(text.size());
    j.tag_ = static_cast<std::uint8_t>(kind);
    return j;
  }
  Node* n = allocate_node(text.size() + 1, text.size());
  char* chars = reinterpret_cast<char*>(n + 1);
  std::memcpy(chars, text.data(), text.size());
  chars[text.size()] = '\0';
  j.set_node(n, kind);
  return j;
}

Json Json::number(std::int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return number(std::string_view(buffer, result.ptr - buffer));
}

Json Json::number(std::uint64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return number(std::string_view(buffer, result.ptr - buffer));
}

Json Json::number_from_double(double value) {
  auto text = format_double(value);
  if (!text) return Json();
  return number(*text);
}

Json Json::array(std::vector<Json> items) {
  return JsonBuilderAccess::array_from(items.data(), items.size());
}

Json Json::object(std::vector<JsonMember> members) {
  return JsonBuilderAccess::object_from(members.data(), members.size());
}

Json Json::empty_object() {
  Json j;
  j.tag_ = static_cast<std::uint8_t>(JsonKind::Object);
  return j;
}

Json Json::empty_array() {
  Json j;
  j.tag_ = static_cast<std::uint8_t>(JsonKind::Array);
  return j;
}

Json JsonBuilderAccess::array_from(Json* items, std::size_t count) {
  if (count == 0) return Json::empty_array();
  Node* n = allocate_node(count * sizeof(Json), count);
  Json* out = node_items(n);
  for (std::size_t i = 0; i < count; ++i) new (&out[i]) Json(std::move(items[i]));
  Json j;
  j.set_node(n, JsonKind::Array);
  return j;
}

Json JsonBuilderAccess::object_from(JsonMember* members, std::size_t count) {
  if (count == 0) return Json::empty_object();
  bool sorted = true;
  for (std::size_t i = 1; i < count && sorted; ++i)
    sorted = members[i - 1].name() < members[i].name();
  std::size_t kept = count;
  if (!sorted) {
    // Stable, so of two members with one name the later one stays last.
    if (count <= 24) {
      // Insertion sort: no temporary buffer for the small objects that
      // make up most documents.
      for (std::size_t i = 1; i < count; ++i) {
        if (!(members[i].name() < members[i - 1].name())) continue;
        JsonMember moving = std::move(members[i]);
        std::size_t j = i;
        for (; j > 0 && moving.name() < members[j - 1].name(); --j) members[j] = std::move(members[j - 1]);
        members[j] = std::move(moving);
      }
    } else {
      std::stable_sort(members, members + count, name_less);
    }
    kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (i + 1 < count && members[i].name() == members[i + 1].name()) continue;
      if (kept != i) members[kept] = std::move(members[i]);
      ++kept;
    }
  }
  Node* n = allocate_node(kept * sizeof(JsonMember), kept);
  JsonMember* out = node_members(n);
  for (std::size_t i = 0; i < kept; ++i) new (&out[i]) JsonMember(std::move(members[i]));
  Json j;
  j.set_node(n, JsonKind::Object);
  return j;
}

void Json::destroy() noexcept {
  Node* n = node();
  switch (kind()) {
    case JsonKind::Array:
      for (std::size_t i = 0; i < n->size; ++i) node_items(n)[i].~Json();
      free_node(n, n->size * sizeof(Json));
      break;
    case JsonKind::Object:
      for (std::size_t i = 0; i < n->size; ++i) node_members(n)[i].~JsonMember();
      free_node(n, n->size * sizeof(JsonMember));
      break;
    default:
      free_node(n, n->size + 1);
      break;
  }
}

void Json::unshare() {
  if (!(tag_ & kHeap) || node()->refs.load(std::memory_order_acquire) == 1) return;
  Node* old = node();
  Node* n;
  if (kind() == JsonKind::Array) {
    n = allocate_node(old->size * sizeof(Json), old->size);
    for (std::size_t i = 0; i < old->size; ++i) new (&node_items(n)[i]) Json(node_items(old)[i]);
  } else if (kind() == JsonKind::Object) {
    n = allocate_node(old->size * sizeof(JsonMember), old->size);
    for (std::size_t i = 0; i < old->size; ++i)
      new (&node_members(n)[i]) JsonMember(node_members(old)[i]);
  } else {
    return;  // texts are never edited
  }
  JsonKind k = kind();
  release();
  set_node(n, k);
}

namespace {
// Index of the first member whose name is not below `name`.
std::size_t lower_bound_member(std::span<const JsonMember> list, std::string_view name) {
  std::size_t lo = 0, hi = list.size();
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (list[mid].name() < name)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}
}  // namespace

void Json::set(std::string_view name, Json value) {
  if (is_null()) *this = empty_object();
  if (!is_object()) return;
  unshare();
  auto list = members();
  std::size_t at = lower_bound_member(list, name);
  if (at < list.size() && list[at].name() == name) {
    node_members(node())[at].value = std::move(value);
    return;
  }
  std::size_t count = list.size();
  Node* n = allocate_node((count + 1) * sizeof(JsonMember), count + 1);
  JsonMember* out = node_members(n);
  if (tag_ & kHeap) {  // also an object emptied by erase still owns its node
    // Members are relocated bytewise: a Json holds no pointer into itself.
    JsonMember* in = node_members(node());
    std::memcpy(static_cast<void*>(out), static_cast<void*>(in), at * sizeof(JsonMember));
    std::memcpy(static_cast<void*>(out + at + 1), static_cast<void*>(in + at),
                (count - at) * sizeof(JsonMember));
    free_node(node(), count * sizeof(JsonMember));
  }
  new (&out[at]) JsonMember{Json::string(name), std::move(value)};
  set_node(n, JsonKind::Object);
}

bool Json::erase(std::string_view name) {
  if (!is_object() || !find(name)) return false;
  unshare();
  auto list = members();
  std::size_t at = lower_bound_member(list, name);
  JsonMember* in = node_members(node());
  in[at].~JsonMember();
  std::memmove(static_cast<void*>(in + at), static_cast<void*>(in + at + 1),
               (list.size() - at - 1) * sizeof(JsonMember));
  node()->size -= 1;
  return true;
}

Json* Json::find_mut(std::string_view name) {
  if (!is_object() || !find(name)) return nullptr;
  unshare();
  return const_cast<Json*>(find(name));
}

Json* Json::at_mut(std::size_t index) {
  if (index >= items().size()) return nullptr;
  unshare();
  return &node_items(node())[index];
}

void Json::push_back(Json value) {
  if (is_null()) *this = empty_array();
  if (!is_array()) return;
  unshare();
  std::size_t count = items().size();
  Node* n = allocate_node((count + 1) * sizeof(Json), count + 1);
  if (tag_ & kHeap) {
    std::memcpy(static_cast<void*>(node_items(n)), static_cast<void*>(node_items(node())),
                count * sizeof(Json));
    free_node(node(), count * sizeof(Json));
  }
  new (&node_items(n)[count]) Json(std::move(value));
  set_node(n, JsonKind::Array);
}

bool operator==(const Json& a, const Json& b) noexcept {
  if (a.kind() != b.kind()) return false;
  if (a.identity() && a.identity() == b.identity()) return true;
  // One level per level of the values; where the stack is short the rest is
  // compared on a stack of its own.
  if ((a.is_array() || a.is_object()) && !stack_space_left()) return on_own_stack([&] { return a == b; });
  switch (a.kind()) {
    case JsonKind::Null:
      return true;
    case JsonKind::Boolean:
      return a.as_bool() == b.as_bool();
    case JsonKind::Number:
    case JsonKind::String:
      return a.text() == b.text();
    case JsonKind::Array: {
      auto x = a.items(), y = b.items();
      return std::equal(x.begin(), x.end(), y.begin(), y.end());
    }
    case JsonKind::Object: {
      auto x = a.members(), y = b.members();
      return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                        [](const JsonMember& m, const JsonMember& n) {
                          return m.name() == n.name() && m.value == n.value;
                        });
    }
  }
  return false;
}

std::optional<double> Json::to_double() const noexcept {
  if (!is_number()) return std::nullopt;
  return parse_number_as_double(text());
}

std::optional<std::int64_t> Json::to_int64() const noexcept {
  if (!is_number()) return std::nullopt;
  auto t = text();
  std::int64_t value = 0;
  auto result = std::from_chars(t.data(), t.data() + t.size(), value);
  if (result.ec != std::errc() || result.ptr != t.data() + t.size()) return std::nullopt;
  return value;
}

std::string_view json_kind_name(JsonKind kind) noexcept {
  switch (kind) {
    case JsonKind::Null:
      return "null";
    case JsonKind::Boolean:
      return "boolean";
    case JsonKind::Number:
      return "number";
    case JsonKind::String:
      return "string";
    case JsonKind::Array:
      return "array";
    case JsonKind::Object:
      return "object";
  }
  return "unknown";
}

}  // namespace varnitel
