// "enum": the instance equals one of the listed values. Five forms by the
// list's shape: one value, up to ten strings, more strings (a hash set), a
// short general list compared item by item, and a longer one indexed by
// the hash that agrees with JSON equality (value/index.h), so a lookup
// costs one hash whatever the list's length. The general forms first gate
// on the kinds of their items.

#include "validator/keywords/enum.h"

#include <unordered_set>  // std::unordered_set

#include "validator/keywords/keywords.h"
#include "validator/value/equal.h"
#include "validator/value/index.h"

namespace varnitel {

namespace {

// Answers whether an instance equals a listed value, using a matcher chosen once when the schema
// is compiled. compile_enum inspects the list, builds one of the matchers and wraps it with
// make_form in an EnumForm, which supplies the validator interface around it. Each JSON kind has
// its own bit here, so the kinds in a list combine into one mask, and the general matchers test an
// instance's bit against it before comparing values.
std::uint8_t kind_bit(const Json& value) noexcept {
  switch (value.kind()) {
    case JsonKind::Null: return 1;
    case JsonKind::Boolean: return 2;
    case JsonKind::Number: return 8;
    case JsonKind::String: return 16;
    case JsonKind::Array: return 32;
    case JsonKind::Object: return 64;
  }
  return 0;
}

// The shared operations; `Match` answers whether an instance is listed.
template <class Match>
class EnumForm final : public Validate {
 public:
  EnumForm(Match match, Json options, Location location)
      : match_(std::move(match)), options_(std::move(options)), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext&) const override { return match_(instance); }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext&) const override {
    if (match_(instance)) return nullptr;
    return enum_error(location_, EvaluationPath::from_lazy(evaluation_path, location_), instance_path.to_location(),
                      instance, options_);
  }
  const Location& location() const noexcept override { return location_; }

 private:
  // Decides on its own; options_ is kept beside it because an error carries the full list as its
  // payload, whatever shape the matcher stores.
  Match match_;
  Json options_;
  Location location_;
};

// Lets the compiler deduce the matcher type, so compile_enum can return any form through the
// common base pointer.
template <class Match>
std::unique_ptr<Validate> make_form(Match match, const Json& options, Location location) {
  return std::make_unique<EnumForm<Match>>(std::move(match), options, std::move(location));
}

// No kind mask is kept, as there is just one comparison to save.
struct SingleValue {
  Json value;
  bool operator()(const Json& instance) const { return json_equal(value, instance); }
};

// The kind test also guards str(), which is only read from a string instance. An empty list
// rejects everything.
struct StringList {
  std::vector<std::string> strings;
  bool operator()(const Json& instance) const {
    if (!instance.is_string()) return false;
    for (const std::string& text : strings)
      if (text == instance.str()) return true;
    return false;
  }
};

// is_transparent, together with std::equal_to<>, lets find() look up the instance's text directly,
// without building a std::string for each lookup.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

struct StringSet {
  std::unordered_set<std::string, TextHash, std::equal_to<>> strings;
  bool operator()(const Json& instance) const {
    return instance.is_string() && strings.find(instance.str()) != strings.end();
  }
};

struct ValueList {
  std::vector<Json> items;
  std::uint8_t kinds;
  bool operator()(const Json& instance) const {
    // For the list [1, "a"] the mask is 8 | 16 = 24. A null instance has bit 1, and 24 & 1 is 0,
    // so it is rejected without a comparison; a number goes on to the loop.
    if (!(kinds & kind_bit(instance))) return false;
    for (const Json& item : items)
      if (json_equal(instance, item)) return true;
    return false;
  }
};

struct IndexedList {
  ValueIndex index;
  std::uint8_t kinds;
  bool operator()(const Json& instance) const {
    // The mask is tested first, so an instance of an unlisted kind is not looked up in the index
    // at all.
    return (kinds & kind_bit(instance)) && index.find(instance).has_value();
  }
};

}  // namespace

// Fills in the error field by field. The instance and the options are copied from references,
// while the paths are taken by value and moved in.
ErrorPtr enum_error(Location location, EvaluationPath evaluation_path, Location instance_path, const Json& instance,
                    const Json& options) {
  auto error = std::make_unique<ValidationError>();
  error->evaluation_path = std::move(evaluation_path);
  error->kind = ValidationErrorKind::Enum;
  error->payload = options;
  error->instance = instance;
  error->instance_path = std::move(instance_path);
  error->schema_path = std::move(location);
  return error;
}

CompileResult compile_enum(const CompileContext& context, const Json&, const Json& value) {
  Location location = context.location().join("enum");
  if (!value.is_array()) return std::unexpected(expected_type_error(JsonType::Array, value, location));
  auto items = value.items();
  // Comes before the string tests, so a single string is also matched by json_equal.
  if (items.size() == 1) return make_form(SingleValue{items[0]}, value, std::move(location));
  // Starts true, so an empty array counts as all strings and becomes an empty StringList, which no
  // instance matches.
  bool all_strings = true;
  std::uint8_t kinds = 0;
  for (const Json& item : items) {
    all_strings = all_strings && item.is_string();
    kinds |= kind_bit(item);
  }
  // Ten strings are still scanned one by one; the eleventh moves the list to the hash set, where
  // duplicates collapse without changing the answer.
  if (all_strings && items.size() > 10) {
    StringSet set;
    for (const Json& item : items) set.strings.emplace(item.str());
    return make_form(std::move(set), value, std::move(location));
  }
  if (all_strings) {
    StringList list;
    for (const Json& item : items) list.strings.emplace_back(item.str());
    return make_form(std::move(list), value, std::move(location));
  }
  // Only lists that are not all strings get here, so the mask has at least one bit other than the
  // string bit.
  if (items.size() > kScannedListItems)
    return make_form(IndexedList{ValueIndex(value), kinds}, value, std::move(location));
  return make_form(ValueList{std::vector<Json>(items.begin(), items.end()), kinds}, value, std::move(location));
}

}  // namespace varnitel
