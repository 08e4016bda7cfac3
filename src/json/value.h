#pragma once
// The JSON value every document, schema, instance and report passes through.
//
// A `Json` is a 16-byte handle. Null, booleans, and strings and numbers of up
// to 14 bytes live inside the handle; longer texts, arrays and objects live in
// one reference-counted heap node each, so copying a value never copies its
// contents and a schema can be shared by every validator compiled from it.
// Values are immutable once built; the few builders that edit a document in
// place (hydration, preprocessing) use the copy-on-write setters below, which
// copy a node only while someone else still holds it.
//
// Numbers keep their decimal text exactly as written ("1.50" stays "1.50").
// Object members are held sorted by name in byte order, in one contiguous
// block, so lookup is a binary search and iteration order is deterministic.

#include <atomic>       // std::atomic
#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint8_t, std::int64_t
#include <cstring>      // std::memcpy
#include <optional>     // std::optional
#include <span>         // std::span
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

namespace varnitel {

enum class JsonKind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

struct JsonMember;

namespace json_detail {
struct Node {
  std::atomic<std::uint64_t> refs;
  std::size_t size;
};
}  // namespace json_detail

class Json {
 public:
  static constexpr std::size_t kInlineCapacity = 14;

  /// null
  Json() noexcept : raw_{}, size_(0), tag_(0) {}
  Json(std::nullptr_t) noexcept : Json() {}
  Json(const Json& other) noexcept : Json() { copy_from(other); }
  Json(Json&& other) noexcept : Json() { steal(other); }
  Json& operator=(const Json& other) noexcept {
    if (this != &other) {
      Json copy(other);
      swap(copy);
    }
    return *this;
  }
  Json& operator=(Json&& other) noexcept {
    if (this != &other) {
      release();
      steal(other);
    }
    return *this;
  }
  ~Json() { release(); }

  void swap(Json& other) noexcept {
    unsigned char tmp[sizeof(Json)];
    std::memcpy(tmp, static_cast<void*>(this), sizeof(Json));
    std::memcpy(static_cast<void*>(this), static_cast<void*>(&other), sizeof(Json));
    std::memcpy(static_cast<void*>(&other), tmp, sizeof(Json));
  }

  // --- construction -------------------------------------------------------
  static Json boolean(bool value) noexcept {
    Json j;
    j.tag_ = static_cast<std::uint8_t>(JsonKind::Boolean);
    j.raw_[0] = value ? 1 : 0;
    return j;
  }
  /// `text` must already be a JSON number ("-1.50e3"); it is kept as given.
  static Json number(std::string_view text) { return make_text(JsonKind::Number, text); }
  static Json number(std::int64_t value);
  static Json number(std::uint64_t value);
  static Json number(int value) { return number(static_cast<std::int64_t>(value)); }
  /// Shortest text that reads back as `value`; NaN and infinities give null.
  static Json number_from_double(double value);
  static Json string(std::string_view text) { return make_text(JsonKind::String, text); }
  static Json array(std::vector<Json> items);
  /// Members in any order; a repeated name keeps the later value.
  static Json object(std::vector<JsonMember> members);
  static Json empty_object();
  static Json empty_array();

  // --- inspection ---------------------------------------------------------
  JsonKind kind() const noexcept { return static_cast<JsonKind>(tag_ & kKindMask); }
  bool is_null() const noexcept { return kind() == JsonKind::Null; }
  bool is_bool() const noexcept { return kind() == JsonKind::Boolean; }
  bool is_number() const noexcept { return kind() == JsonKind::Number; }
  bool is_string() const noexcept { return kind() == JsonKind::String; }
  bool is_array() const noexcept { return kind() == JsonKind::Array; }
  bool is_object() const noexcept { return kind() == JsonKind::Object; }
  bool is_true() const noexcept { return is_bool() && raw_[0] != 0; }
  bool is_false() const noexcept { return is_bool() && raw_[0] == 0; }

  bool as_bool() const noexcept { return raw_[0] != 0; }
  /// The text of a string or of a number; empty for the other kinds.
  std::string_view text() const noexcept {
    JsonKind k = kind();
    if (k != JsonKind::String && k != JsonKind::Number) return {};
    if (tag_ & kHeap) return {reinterpret_cast<const char*>(node() + 1), node()->size};
    return {reinterpret_cast<const char*>(raw_), size_};
  }
  std::string_view str() const noexcept { return text(); }
  std::string_view number_text() const noexcept { return text(); }

  /// Elements of an array; empty for the other kinds.
  std::span<const Json> items() const noexcept {
    if (kind() != JsonKind::Array || !(tag_ & kHeap)) return {};
    return {reinterpret_cast<const Json*>(node() + 1), node()->size};
  }
  /// Members of an object in name order; empty for the other kinds.
  inline std::span<const JsonMember> members() const noexcept;
  /// Elements of an array or members of an object.
  std::size_t size() const noexcept {
    if ((kind() == JsonKind::Array || kind() == JsonKind::Object) && (tag_ & kHeap))
      return node()->size;
    return 0;
  }
  bool empty() const noexcept { return size() == 0; }

  /// Member of an object by name, or nullptr.
  const Json* find(std::string_view name) const noexcept;
  bool contains(std::string_view name) const noexcept { return find(name) != nullptr; }
  /// Element of an array, or nullptr.
  const Json* at(std::size_t index) const noexcept {
    auto list = items();
    return index < list.size() ? &list[index] : nullptr;
  }

  /// The number as the nearest double (which may be infinite); nothing for
  /// other kinds.
  std::optional<double> to_double() const noexcept;
  /// The number when it is written as an integer that fits.
  std::optional<std::int64_t> to_int64() const noexcept;

  /// The heap node shared by copies of this value, or nullptr for inline
  /// values: what walkers use to visit each shared value once.
  const void* identity() const noexcept { return (tag_ & kHeap) ? node() : nullptr; }

  // --- copy-on-write edits ------------------------------------------------
  /// Inserts or replaces a member; the value must be an object (null becomes
  /// an empty object first).
  void set(std::string_view name, Json value);
  /// Removes a member; answers whether it was present.
  bool erase(std::string_view name);
  /// Mutable access to a member (the object node is unshared first).
  Json* find_mut(std::string_view name);
  /// Mutable access to an element (the array node is unshared first).
  Json* at_mut(std::size_t index);
  /// Appends to an array (null becomes an empty array first).
  void push_back(Json value);

  /// Structural equality with numbers compared by their text.
  friend bool operator==(const Json& a, const Json& b) noexcept;

 private:
  friend class JsonBuilderAccess;
  static constexpr std::uint8_t kKindMask = 0x07;
  static constexpr std::uint8_t kHeap = 0x10;

  static Json make_text(JsonKind kind, std::string_view text);

  json_detail::Node* node() const noexcept {
    json_detail::Node* n;
    std::memcpy(&n, raw_, sizeof n);
    return n;
  }
  void set_node(json_detail::Node* n, JsonKind kind) noexcept {
    std::memcpy(raw_, &n, sizeof n);
    tag_ = static_cast<std::uint8_t>(kind) | kHeap;
  }
  void copy_from(const Json& other) noexcept {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Json));
    if (tag_ & kHeap) node()->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void steal(Json& other) noexcept {
    std::memcpy(static_cast<void*>(this), static_cast<void*>(&other), sizeof(Json));
    other.raw_[0] = 0;
    other.size_ = 0;
    other.tag_ = 0;
  }
  void release() noexcept {
    if ((tag_ & kHeap) && node()->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }
  void destroy() noexcept;
  // Makes this value's node exclusively owned (copying it when shared).
  void unshare();

  alignas(8) unsigned char raw_[kInlineCapacity];
  std::uint8_t size_;
  std::uint8_t tag_;
};

static_assert(sizeof(Json) == 16);

struct JsonMember {
  Json key;  // always a string
  Json value;
  std::string_view name() const noexcept { return key.str(); }
};

inline std::span<const JsonMember> Json::members() const noexcept {
  if (kind() != JsonKind::Object || !(tag_ & kHeap)) return {};
  return {reinterpret_cast<const JsonMember*>(node() + 1), node()->size};
}

namespace json_detail {

// Byte order, as std::string_view::compare gives it, without a call to
// memcmp: member names are short and usually differ in their first bytes,
// and schema walks look names up by the million.
inline int compare_names(std::string_view a, std::string_view b) noexcept {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace json_detail

inline const Json* Json::find(std::string_view name) const noexcept {
  auto list = members();
  std::size_t lo = 0, hi = list.size();
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    int c = json_detail::compare_names(list[mid].name(), name);
    if (c == 0) return &list[mid].value;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

/// Builds arrays and objects from a stack of finished values without a
/// temporary vector per container; the readers use it.
class JsonBuilderAccess {
 public:
  /// Moves `items` into a new array node.
  static Json array_from(Json* items, std::size_t count);
  /// Moves `members` into a new object node; sorts them and keeps the later
  /// of two members with one name.
  static Json object_from(JsonMember* members, std::size_t count);
};

/// Text of a JSON kind for messages: "null", "boolean", "number", ...
std::string_view json_kind_name(JsonKind kind) noexcept;

}  // namespace varnitel
