#pragma once
// The query string of one request, decoded once and shared by every query
// parameter of its operation, and the values of exploded query objects
// assembled from separate keys ("R=100&G=200", "filter.a=1&filter.b.c=2").

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint32_t, std::uint64_t
#include <memory>       // std::unique_ptr, std::shared_ptr
#include <optional>     // std::optional
#include <span>         // std::span
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <utility>      // std::pair
#include <vector>       // std::vector

#include "json/value.h"

namespace varnitel {

struct Url;

/// Key → position, searched linearly while small; from kIndexedFrom keys
/// on, a hash index with its own random seed takes over, so no query makes
/// lookups quadratic. Keys compare byte for byte.
class QueryKeyIndex {
 public:
  static constexpr std::size_t kIndexedFrom = 16;

  QueryKeyIndex();
  QueryKeyIndex(QueryKeyIndex&&) noexcept;
  QueryKeyIndex& operator=(QueryKeyIndex&&) noexcept;
  ~QueryKeyIndex();

  /// The position of `key` among `keys` (which this index has seen added
  /// in order), or nothing.
  template <class Keys>
  std::optional<std::size_t> find(const Keys& keys, std::string_view key) const;
  /// Notes that `keys` gained `key` at its end.
  template <class Keys>
  void added(const Keys& keys, std::string_view key);
  void clear();

 private:
  class Table;
  std::optional<std::size_t> find_hashed(std::string_view key) const;
  void insert_hashed(std::string_view key, std::size_t position);
  std::unique_ptr<Table> table_;
};

/// Decoded keys to their decoded values, keys in the order of their first
/// appearance and values in query order.
class QueryValues {
 public:
  struct Entry {
    std::string key;
    std::vector<std::string> values;
    std::string_view key_text() const noexcept { return key; }
  };

  /// The values of `key`, or nullptr.
  const std::vector<std::string>* find(std::string_view key) const;
  /// Appends `value` to the list of `key`, creating the entry.
  void append(std::string_view key, std::string value);
  /// Empties the table, keeping its capacity.
  void clear();
  /// The positions of the entries whose key is `prefix`, a '.' and at
  /// least one more byte, in order. The keys are indexed by their first
  /// segment on the first call after a change, so each parameter that looks
  /// for its dotted keys costs the keys that share its first segment, not a
  /// walk of every key.
  std::vector<std::size_t> dotted_under(std::string_view prefix) const;

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  std::span<const Entry> entries() const noexcept { return entries_; }

 private:
  class DottedIndex;

  std::vector<Entry> entries_;
  QueryKeyIndex index_;
  mutable std::shared_ptr<const DottedIndex> dotted_;  // a memo of dotted_under's
};

/// Bracketed keys of deepObject parameters: base key → sub key → values.
class DeepObjectValues {
 public:
  struct Entry {
    std::string base;
    QueryValues members;
    std::string_view key_text() const noexcept { return base; }
  };
  const QueryValues* find(std::string_view base) const;
  void append(std::string_view base, std::string_view sub, std::string value);
  void clear();
  bool empty() const noexcept { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
  QueryKeyIndex index_;
};

/// The values a request carries by name, read once per request, so that
/// every parameter looks its name up in a table: the query's pairs, and
/// where the operation has parameters that take them, its deepObject keys,
/// the Cookie header's pairs and a Swagger 2.0 form body's fields.
struct RequestValues {
  QueryValues values;
  DeepObjectValues deep_object;
  QueryValues cookies;
  QueryValues form;
  bool multipart_form = false;  // the fields are parts of a multipart body

  void clear();
};

inline RequestValues new_request_values() { return {}; }

/// Adds every pair of the URL's query: split at '&' (empty pieces
/// skipped), key and value split at the first '=', both decoded as
/// application/x-www-form-urlencoded. With `deep_object`, a key
/// "base[sub]" is also added under `deep_object` (base and sub not empty).
///
///   "a=1&a=2&b" → a: ["1", "2"], b: [""];  "q=%FF" → q: ["\uFFFD"]
void parse_query(RequestValues& maps, const Url& url, bool deep_object);
void parse_query(RequestValues& maps, std::string_view query, bool deep_object);

/// Appends the application/x-www-form-urlencoded decoding of `text`: '+'
/// is a space, "%XX" a byte, any other '%' stays; invalid UTF-8 becomes
/// U+FFFD (WHATWG URL Standard, section 5.1).
void append_form_decoded(std::string& out, std::string_view text);
std::string form_decode(std::string_view text);

/// Calls `visit(key, raw_value)` for every pair of a form body in order:
/// pieces split at '&' (empty ones skipped), the key decoded, the value left
/// as written (nullopt when the piece has no '='), so a visitor decodes only
/// the values it keeps. `visit` answers whether to go on.
template <class Visit>
void for_each_form_pair(std::string_view body, Visit&& visit) {
  std::string key;
  while (!body.empty()) {
    std::size_t amp = body.find('&');
    std::string_view piece = body.substr(0, amp);
    body.remove_prefix(amp == std::string_view::npos ? body.size() : amp + 1);
    if (piece.empty()) continue;
    std::size_t eq = piece.find('=');
    key.clear();
    append_form_decoded(key, piece.substr(0, eq));
    std::optional<std::string_view> value;
    if (eq != std::string_view::npos) value = piece.substr(eq + 1);
    if (!visit(std::string_view(key), value)) return;
  }
}

/// The decoded text of a raw form value (an absent value is empty).
inline std::string form_value(std::optional<std::string_view> raw) {
  return raw ? form_decode(*raw) : std::string();
}

// --- implementation -------------------------------------------------------

template <class Keys>
std::optional<std::size_t> QueryKeyIndex::find(const Keys& keys, std::string_view key) const {
  if (table_) return find_hashed(key);
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i].key_text() == key) return i;
  return std::nullopt;
}

template <class Keys>
void QueryKeyIndex::added(const Keys& keys, std::string_view key) {
  if (table_) {
    insert_hashed(key, keys.size() - 1);
  } else if (keys.size() >= kIndexedFrom) {
    for (std::size_t i = 0; i < keys.size(); ++i) insert_hashed(keys[i].key_text(), i);
  }
}

// --- exploded query objects ----------------------------------------------

/// (key relative to the parameter's name, value); both borrowed.
using DottedPair = std::pair<std::string_view, std::string_view>;

/// For each member of `properties` (in key order) that is a query key, its
/// first value coerced by the member's schema.
Json object_from_properties(const RequestValues& maps, const Json& properties);

/// (rest, first value) of every key "name.rest" with a non-empty rest, in
/// query order; nothing when no key qualifies.
std::optional<std::vector<DottedPair>> collect_dotted_keys(const QueryValues& values, std::string_view name);

/// The value the pairs describe under `schema`: "type" "object" groups by
/// first segment, "type" "array" by index segment (gaps close up), any
/// other schema takes the first pair's value.
///
///   a=1, b.c=yes under {type: object, properties: {a: integer, b: {c: boolean}}}
///   → {"a": 1, "b": {"c": true}}
Json build_nested_value(std::span<const DottedPair> pairs, const Json& schema);

/// (head, rest) split at the first '.': "a.b.c" → a, b.c; "a" → a, "".
std::pair<std::string_view, std::string_view> split_first_segment(std::string_view key) noexcept;

}  // namespace varnitel
