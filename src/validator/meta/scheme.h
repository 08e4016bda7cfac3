#pragma once
// The scheme every meta-schema check follows.
//
// A check does not interpret a meta-schema: each place of an embedded
// meta-schema that a schema document can reach (a location) is one function
// template holding that place's checks, constants and schema paths, and a
// reference inside the meta-schema is a call of its target's template. The
// template is instantiated once per mode through the sink it receives:
//
//   first error  `FirstErrorSink`  stops at the first failure and keeps its error;
//   is-valid     `IsValidSink`     stops at the first failure and builds nothing;
//   collect      `CollectSink`     appends every error and goes on.
//
// So the three modes make the same checks in the same order by construction
// and differ only in what `fail` does. A location body returns whether its
// caller may go on: false only when a first-error or is-valid sink failed.
// Two idioms express the order rules:
//
//   return fail_type(s, "/type", path, value, JsonType::Object);      // fails and ends the location
//   if (!fail_unique_items(s, ...)) return false;                     // fails and goes on (collect)
//
// Instance paths are `LazyLocation` frames on the stack, made into a
// `Location` only when an error is built; the is-valid sink's path type is
// `NoPath`, which holds nothing. An "anyOf" decides with the branches'
// is-valid forms and, when all fail, reports one AnyOf error whose branch
// lists the branches' collect forms fill; collect mode asks is-valid before
// it collects a reference's target, so a valid value costs no allocation.
//
// Every step into a subschema ("$ref": "#", "$dynamicRef": "#meta") counts
// one level against `kMaxSchemaWalkDepth`, the bound the compiler applies to
// the same schema; a deeper document gets `meta_nesting_error` in every mode
// instead of exhausting the stack, and so does one that finds the thread's
// stack short (support/stack_guard.h). Budget (-fstack-usage, -O2): one level
// costs at most about 750 bytes of frames (2020-12 through "properties";
// draft 4 about 500), so some 200 KiB at the bound, more than a 128 KiB
// thread has: the stack check stops such a thread first. The functions a
// level passes through keep their rarely used parts in functions of their
// own.

#include <cstdint>      // std::uint32_t, std::uint64_t
#include <string_view>  // std::string_view
#include <type_traits>  // std::is_same_v

#include "json/value.h"
#include "support/limits.h"
#include "support/stack_guard.h"
#include "validator/error/error.h"
#include "validator/keywords/enum.h"
#include "validator/meta/errors.h"
#include "validator/numeric/limit.h"
#include "validator/paths.h"
#include "validator/value/unique.h"

namespace varnitel {

struct MetaThreadState;

/// One document check: the thread's per-thread records and the number of
/// subschema levels entered so far.
struct MetaCheckContext {
  MetaThreadState& thread;
  std::uint32_t depth = 0;
  StackLimit stack{};  // a check runs on the thread that made its context
};

/// The instance path of is-valid mode: nothing at all.
struct NoPath {
  NoPath push(std::string_view) const noexcept { return {}; }
  NoPath push(std::uint64_t) const noexcept { return {}; }
  Location to_location() const noexcept { return {}; }
};

class IsValidSink {
 public:
  using Path = NoPath;
  static constexpr bool kCollect = false;
  explicit IsValidSink(MetaCheckContext& context) noexcept : context(context) {}
  template <class Make>
  bool fail(Make&&) noexcept {
    return false;
  }
  MetaCheckContext& context;
};

class FirstErrorSink {
 public:
  using Path = LazyLocation;
  static constexpr bool kCollect = false;
  explicit FirstErrorSink(MetaCheckContext& context) noexcept : context(context) {}
  template <class Make>
  bool fail(Make&& make) {
    error = make();
    return false;
  }
  MetaCheckContext& context;
  ErrorPtr error;
};

class CollectSink {
 public:
  using Path = LazyLocation;
  static constexpr bool kCollect = true;
  CollectSink(MetaCheckContext& context, ErrorList& errors) noexcept : context(context), errors(errors) {}
  template <class Make>
  bool fail(Make&& make) {
    errors.push_back(make());
    return true;
  }
  MetaCheckContext& context;
  ErrorList& errors;
};

template <class S>
using PathOf = typename S::Path;

template <class S>
inline constexpr bool kIsValidMode = std::is_same_v<S, IsValidSink>;

/// A location's check in one mode, as a function: what the dynamic scope
/// stacks hold.
template <class S>
using MetaCheckFn = bool (*)(S&, const Json&, const PathOf<S>&);

// --- failures ------------------------------------------------------------------

/// The JSON kind test of a one-name "type" other than "integer".
inline bool has_kind(const Json& value, JsonType type) noexcept {
  switch (type) {
    case JsonType::Null: return value.is_null();
    case JsonType::Boolean: return value.is_bool();
    case JsonType::Number: return value.is_number();
    case JsonType::String: return value.is_string();
    case JsonType::Array: return value.is_array();
    case JsonType::Object: return value.is_object();
    case JsonType::Integer: break;
  }
  return false;
}

template <class S>
bool fail_type(S& s, std::string_view schema_path, const PathOf<S>& path, const Json& value, JsonType expected) {
  return s.fail([&] { return meta_type_error(schema_path, path.to_location(), value, expected); });
}

template <class S>
bool fail_schema_type(S& s, const PathOf<S>& path, const Json& value) {
  return s.fail([&] { return meta_schema_type_error(path.to_location(), value); });
}

template <class S>
bool fail_min_items(S& s, std::string_view schema_path, const PathOf<S>& path, const Json& value) {
  return s.fail([&] { return meta_min_items_error(schema_path, path.to_location(), value); });
}

template <class S>
bool fail_unique_items(S& s, std::string_view schema_path, const PathOf<S>& path, const Json& value) {
  return s.fail([&] { return meta_unique_items_error(schema_path, path.to_location(), value); });
}

template <class S>
bool fail_minimum_zero(S& s, std::string_view schema_path, const PathOf<S>& path, const Json& value) {
  return s.fail([&] { return meta_minimum_error(schema_path, path.to_location(), value, Json::number(0)); });
}

template <class S>
bool fail_multiple_of(S& s, const PathOf<S>& path, const Json& value) {
  return s.fail([&] { return meta_multiple_of_exclusive_minimum_error(path.to_location(), value, Json::number(0)); });
}

/// A value that is not one of the seven type names: the "simpleTypes" enum.
template <class S>
bool fail_simple_types(S& s, std::string_view schema_path, const PathOf<S>& path, const Json& value) {
  return s.fail([&] {
    return enum_error(Location(schema_path), EvaluationPath(), path.to_location(), value, simple_types_options());
  });
}

/// A subschema one level past the shared bound.
template <class S>
bool fail_nesting(S& s, const PathOf<S>& path, const Json& value) {
  bool out_of_stack = s.context.depth < kMaxSchemaWalkDepth;
  return s.fail([&] { return meta_nesting_error(path.to_location(), value, out_of_stack); });
}

// --- combinations --------------------------------------------------------------

/// Whether one more subschema level would pass the shared bound or find the
/// thread's stack short.
inline bool too_deep(MetaCheckContext& context) noexcept {
  return context.depth >= kMaxSchemaWalkDepth || !context.stack.space_left();
}

/// One subschema level entered, for the guard's lifetime.
class DepthLevel {
 public:
  explicit DepthLevel(MetaCheckContext& context) noexcept : context_(context) { ++context_.depth; }
  DepthLevel(const DepthLevel&) = delete;  // leaves the level exactly once
  DepthLevel& operator=(const DepthLevel&) = delete;
  ~DepthLevel() { --context_.depth; }

 private:
  MetaCheckContext& context_;
};

/// Counts one subschema level around `Target::check`; past the shared bound
/// the value fails with the nesting error instead.
template <class Target, class S>
bool descend(S& s, const Json& value, const PathOf<S>& path) {
  if (too_deep(s.context)) return fail_nesting(s, path, value);
  DepthLevel level(s.context);
  return Target::check(s, value, path);
}

/// A reference to `Target`: in collect mode its is-valid form decides first,
/// and its collect form runs only for a value that fails.
template <class Target, class S>
bool pretested(S& s, const Json& value, const PathOf<S>& path) {
  if constexpr (S::kCollect) {
    IsValidSink test(s.context);
    if (Target::check(test, value, NoPath{})) return true;
  }
  return Target::check(s, value, path);
}

/// Fills one branch list with `Branch`'s collect form.
template <class Branch>
void collect_branch(MetaCheckContext& context, const Json& value, const LazyLocation& path, BranchErrors& branches) {
  ErrorList errors;
  CollectSink sink(context, errors);
  Branch::check(sink, value, path);
  push_branch_errors(branches, std::move(errors));
}

/// An "anyOf" of the meta-schema at `schema_path`: the first branch whose
/// is-valid form holds decides; when none does, one AnyOf error with a branch
/// list per branch (their collect forms, in branch order).
template <class... Branches>
[[gnu::noinline]] ErrorPtr any_of_error(MetaCheckContext& context, std::string_view schema_path, const Json& value,
                                        const LazyLocation& path) {
  BranchErrors branches;
  branches.reserve(sizeof...(Branches));
  (collect_branch<Branches>(context, value, path, branches), ...);
  return meta_any_of_error(schema_path, path.to_location(), value, std::move(branches));
}

template <class... Branches, class S>
bool any_of(S& s, std::string_view schema_path, const Json& value, const PathOf<S>& path) {
  {
    IsValidSink test(s.context);
    if ((Branches::check(test, value, NoPath{}) || ...)) return true;
  }
  if constexpr (kIsValidMode<S>) {
    return false;
  } else {
    return s.fail([&] { return any_of_error<Branches...>(s.context, schema_path, value, path); });
  }
}

// --- shapes the meta-schemas repeat ---------------------------------------------

/// "type": "integer" and "minimum": 0 (positiveInteger, nonNegativeInteger):
/// a number that is no integer by the draft's rule gets the type error and,
/// in collect mode, is still compared with 0. `Site` names the two paths.
template <class Site, bool (*IsInteger)(std::string_view) noexcept>
struct NonNegativeIntegerAt {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path) {
    if (!value.is_number()) return fail_type(s, Site::kType, path, value, JsonType::Integer);
    if (!IsInteger(value.number_text()) && !fail_type(s, Site::kType, path, value, JsonType::Integer)) return false;
    if (!number_at_least_u64(value.number_text(), 0)) return fail_minimum_zero(s, Site::kMinimum, path, value);
    return true;
  }
};

/// "type": "array", "minItems": 1 (when `Site::kMinItems` is not empty),
/// "uniqueItems": true and "items": `Element`, checked in that order (the
/// length, then uniqueness, then the elements) whatever the order of the
/// meta-schema text.
template <class Site, class Element>
struct UniqueArrayAt {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path) {
    if (!value.is_array()) return fail_type(s, Site::kType, path, value, JsonType::Array);
    auto items = value.items();
    if constexpr (!Site::kMinItems.empty()) {
      if (items.empty()) return fail_min_items(s, Site::kMinItems, path, value);
    }
    if (!is_unique(items) && !fail_unique_items(s, Site::kUniqueItems, path, value)) return false;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!Element::check(s, items[i], path.push(i))) return false;
    return true;
  }
};

/// "type": "array", "minItems": 1 and "items": `Item` (schemaArray).
template <class Site, class Item>
struct NonEmptyArrayAt {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path) {
    if (!value.is_array()) return fail_type(s, Site::kType, path, value, JsonType::Array);
    auto items = value.items();
    if (items.empty()) return fail_min_items(s, Site::kMinItems, path, value);
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!Item::check(s, items[i], path.push(i))) return false;
    return true;
  }
};

/// "items": {"type": "string"} of a stringArray at `Site::kItemsType`.
template <class Site>
struct StringItemAt {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path) {
    return value.is_string() || fail_type(s, Site::kItemsType, path, value, JsonType::String);
  }
};

/// The "simpleTypes" enum at `Site::kEnum`.
template <class Site>
struct SimpleTypesAt {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path) {
    return is_simple_type_name(value) || fail_simple_types(s, Site::kEnum, path, value);
  }
};

// --- member dispatch ----------------------------------------------------------

/// One named rule of a location's "properties".
template <class Rule>
struct NamedRule {
  std::string_view name;
  Rule rule;
};

/// A location's member rules, looked up by name: the rows are grouped by
/// the length of their names at compile time, so a lookup compares bytes
/// only with the (one to three) names of the same length.
///   constexpr MemberTable kMembers(kRows, Rule::None);  kMembers.find("type")
template <class Rule, std::size_t N>
class MemberTable {
 public:
  static constexpr std::size_t kLongest = 32;  // longer names are no keyword

  constexpr MemberTable(const NamedRule<Rule> (&rows)[N], Rule none) : none_(none) {
    std::size_t counts[kLongest + 1] = {};
    for (const auto& row : rows) ++counts[row.name.size()];
    for (std::size_t length = 0; length < kLongest; ++length) start_[length + 1] = start_[length] + counts[length];
    std::size_t next[kLongest + 1] = {};
    for (std::size_t length = 0; length <= kLongest; ++length) next[length] = start_[length];
    for (const auto& row : rows) rows_[next[row.name.size()]++] = row;
  }

  /// The rule of `name`, or nullptr.
  constexpr const Rule* lookup(std::string_view name) const noexcept {
    if (name.size() >= kLongest) return nullptr;
    for (std::size_t i = start_[name.size()]; i < start_[name.size() + 1]; ++i)
      if (same_bytes(rows_[i].name, name)) return &rows_[i].rule;
    return nullptr;
  }
  /// The rule of `name`, or the table's `none`.
  constexpr Rule find(std::string_view name) const noexcept {
    const Rule* rule = lookup(name);
    return rule != nullptr ? *rule : none_;
  }

 private:
  // Names are short: a loop beats a call of memcmp, which showed in profiles.
  static constexpr bool same_bytes(std::string_view a, std::string_view b) noexcept {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

  NamedRule<Rule> rows_[N] = {};
  std::size_t start_[kLongest + 1] = {};
  Rule none_;
};

/// A schema location of the meta-schemas whose "type" is ["object",
/// "boolean"]: a boolean holds, anything else but an object gets the
/// "/type" error and nothing more, and each member that `table` names is
/// checked, in member order, by `check(rule, member value, member path)`.
template <class S, class Rule, std::size_t N, class Check>
bool check_schema_members(S& s, const Json& value, const PathOf<S>& path, const MemberTable<Rule, N>& table,
                          Check&& check) {
  if (value.is_bool()) return true;
  if (!value.is_object()) return fail_schema_type(s, path, value);
  for (const auto& member : value.members())
    if (const Rule* rule = table.lookup(member.name()))
      if (!check(*rule, member.value, path.push(member.name()))) return false;
  return true;
}

}  // namespace varnitel

/// Instantiates a location's `check` for the three modes, in the file that
/// defines it.
#define VARNITEL_META_LOCATION_MODES(Location)                                                        \
  template bool Location::check(::varnitel::IsValidSink&, const ::varnitel::Json&,                   \
                                const ::varnitel::NoPath&);                                           \
  template bool Location::check(::varnitel::FirstErrorSink&, const ::varnitel::Json&,                \
                                const ::varnitel::LazyLocation&);                                     \
  template bool Location::check(::varnitel::CollectSink&, const ::varnitel::Json&,                   \
                                const ::varnitel::LazyLocation&)
