#pragma once
// The operations map: every path template of an API description with its
// operations, parameters, request bodies and responses, the router built
// from the templates, and the problems found while building.
//
// Recording changes only the counters, times and errors inside; the
// templates, slots, routes and shadowing marks are fixed by the build.

#include <array>          // std::array
#include <cstddef>        // std::size_t
#include <cstdint>        // std::uint32_t, std::uint64_t
#include <functional>     // std::hash
#include <map>            // std::map
#include <optional>       // std::optional
#include <set>            // std::set
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <unordered_map>  // std::unordered_map
#include <vector>         // std::vector

#include "http/methods.h"
#include "openapi/parameters/parameter.h"
#include "openapi/responses.h"
#include "openapi/routing/path_template.h"
#include "openapi/routing/router.h"
#include "openapi/spec_error.h"

namespace varnitel {

struct Operation {
  std::vector<Parameter> parameters;  // path-level first; request-body media types last
  std::vector<ResponseEntry> responses;  // most specific pattern first
  ResponseEntry default_response;
  std::vector<UnexpectedResponse> unexpected_responses;
  bool has_default = false;
  std::vector<std::string> tags;
  std::optional<std::string> operation_id;
  std::optional<std::string> shadowed_by;  // route text of the template that takes its requests
  std::set<std::string> errors;            // messages given to record_error
  /// Every key of the request body's "content" as written, with a schema
  /// or without (OpenAPI 3): what a body of another type is warned of.
  std::vector<std::string> request_media_types;
  std::uint64_t hits = 0;
  double first_hit = 0.0;
  /// The request body record (an OpenAPI 3 one) that alone takes
  /// "application/json", which the read on arrival finds without looking at
  /// the others; -1 for none.
  std::int32_t json_request_record = -1;
  /// The kinds of warning already given about this operation's bodies
  /// (`BodyWarning` bits, recorders/recording.h).
  std::uint16_t warned = 0;
  bool deprecated = false;
  /// A request body is declared: a "requestBody", or a body or formData
  /// parameter, whether or not it could be built.
  bool declares_request_body = false;
};

/// The operations of one template: method codes in insertion order (0 marks
/// a free position) and one slot per code. The same code may appear twice
/// ("get" and "GET"); lookups find the first.
struct PathItem {
  static constexpr std::size_t kSlots = 9;
  std::array<HttpMethod, 16> methods{};
  std::array<std::optional<Operation>, kSlots> operations;

  /// Number of filled slots.
  std::size_t size() const noexcept;
};

/// The next free slot's new operation, or nullptr when all nine are taken.
Operation* operation_slot(PathItem& item, HttpMethod method);
/// The operation of the first slot with this code.
Operation* find_operation_slot(PathItem& item, HttpMethod method) noexcept;
const Operation* find_operation_slot(const PathItem& item, HttpMethod method) noexcept;

/// Calls `visit(method, operation)` for every filled slot in order. A broken
/// invariant (a code without an operation, a code past the ninth slot, a
/// byte that is no method) is an internal error.
template <class Visit>
void walk_path_item(const PathItem& item, Visit&& visit);

struct PathEntry {
  std::string text;  // base path followed by the template as written
  PathItem item;
};

/// Template texts in the order they were added, with lookup by text.
class PathMap {
 public:
  void reserve(std::size_t count);
  /// The entry of `text`, added when new.
  PathItem& upsert(std::string_view text);
  /// Index of the entry whose text equals `text` byte for byte.
  std::optional<std::size_t> find(std::string_view text) const;

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  PathEntry& operator[](std::size_t index) noexcept { return entries_[index]; }
  const PathEntry& operator[](std::size_t index) const noexcept { return entries_[index]; }
  auto begin() noexcept { return entries_.begin(); }
  auto end() noexcept { return entries_.end(); }
  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::vector<PathEntry> entries_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

/// A template the router refused because an earlier one has its shape.
struct RouteConflict {
  std::string route;    // the earlier route's text, as the router holds it
  std::string earlier;  // the earlier template's text, the key of its path item
  /// Parameter of the refused template → parameter of the earlier one at
  /// the same segment, where both are whole parameters with other names.
  std::map<std::string, std::string> mapping;
};

/// The routes of the request paths routed last, by method and routing path:
/// a suite sends the same requests again and again, and between two of
/// them the router's code and nodes are out of the caches, which a lookup
/// here is not. Each holds what routing found, the values of the path
/// parameters as places in the path. A copy or a move starts empty, so no
/// entry points into another map.
class RouteMemo {
 public:
  struct Entry {
    std::string path;  // the routing path
    HttpMethod method = HttpMethod::None;
    Operation* operation = nullptr;  // none: an empty slot
    const std::string* template_text = nullptr;
    RouteParams::Kind kind = RouteParams::Kind::None;
    struct Value {
      std::string_view name;
      std::uint32_t offset = 0;
      std::uint32_t size = 0;
    };
    std::vector<Value> values;
  };
  static constexpr std::size_t kSlots = 64;
  /// Paths longer than this are routed each time: the memo's copies stay small.
  static constexpr std::size_t kLongestPath = 512;

  RouteMemo() = default;
  RouteMemo(const RouteMemo&) {}
  RouteMemo(RouteMemo&&) noexcept {}
  RouteMemo& operator=(const RouteMemo&) {
    clear();
    return *this;
  }
  RouteMemo& operator=(RouteMemo&&) noexcept {
    clear();
    return *this;
  }

  Entry& slot(HttpMethod method, std::string_view path) noexcept {
    const std::size_t hash = std::hash<std::string_view>{}(path) + static_cast<std::size_t>(method);
    return slots_[hash % kSlots];
  }

 private:
  // Slot by slot: `slots_ = {}` builds the whole array on the stack first,
  // some 5 KiB, which a thread's small stack may not hold.
  void clear() noexcept {
    for (Entry& entry : slots_) entry = Entry{};
  }

  std::array<Entry, kSlots> slots_;
};

/// The once-only mark a warning set when it was given: where a filter of
/// the user's ignores the warning, no one heard it, and the mark is taken
/// back so that the next exchange with the same fault says it (another
/// test's, whose own filters may raise it).
struct WarningMark {
  enum class Kind : std::uint8_t { None, Key, Body, Stop };
  Kind kind = Kind::None;
  std::uint16_t body = 0;                  // Body: the kind of body warning
  Operation* operation = nullptr;          // Body: whose
  KeywordCoverageMap* keywords = nullptr;  // Stop: the map whose value was stopped
  std::string key;                         // Key: in `unmatched_warned` ("" for the note past the cap)
};

// The keyed tables are ordered maps so that everything read from them
// comes out in one order on every run.
struct OperationsMap {
  PathRouter router;
  PathMap paths;
  std::vector<BuildIssue> build_issues;
  std::vector<FallbackRoute> fallback_routes;
  std::optional<std::string> base_path;  // without trailing "/"
  std::optional<std::string> location;   // as the caller gave it
  std::map<std::string, RouteConflict> route_conflicts;
  std::map<std::string, UnroutableReason> unroutable;
  std::map<std::string, std::vector<std::string>> fragment_templates;
  /// What recording found that the user must be told (a request that
  /// matched no operation, ...), in the order found; the binding takes them
  /// and says each once.
  std::vector<std::string> warnings;
  /// The mark each of `warnings` set, one for one.
  std::vector<WarningMark> warning_marks;
  /// The key of every warning of something that matched no operation
  /// already given (`warn_once`: a request, a `record_error`, a batch of
  /// the API testing tool; bounded, as its texts are), plus "" once the
  /// note past the limit was.
  std::set<std::string> unmatched_warned;
  /// The map records what buffering workers recorded and drained (the
  /// controller of a distributed run): every warning an exchange or a
  /// `record_error` determines was said by the worker whose call handed it
  /// over, so `warn_once` says none of them again. What only the checking
  /// finds is still said here, where the checking happens.
  bool replay = false;
  /// A buffering map records again what its calls read, and said, on
  /// arrival: nothing of it is said twice, whatever marks were taken back.
  bool rereading = false;
  RouteMemo routes;
};

/// An empty map; the base path loses every trailing "/" ("/" becomes "").
OperationsMap new_operations_map(std::size_t capacity, std::optional<std::string_view> base_path,
                                 std::optional<std::string_view> location);

/// Index of the path entry with this template text.
inline std::optional<std::size_t> find_path_entry(const PathMap& paths, std::string_view text) {
  return paths.find(text);
}

// --- implementation -------------------------------------------------------

/// Panics with the invariant's text when slot `position` is not sound.
void check_path_item_slot(const PathItem& item, std::size_t position);

template <class Visit>
void walk_path_item(const PathItem& item, Visit&& visit) {
  for (std::size_t i = 0; i < item.methods.size(); ++i) {
    if (item.methods[i] == HttpMethod::None) continue;
    check_path_item_slot(item, i);
    visit(item.methods[i], *item.operations[i]);
  }
}

}  // namespace varnitel
