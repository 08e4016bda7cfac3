// "required": the names that an object instance must have, each reported
// separately under trace (location/i) before the keyword itself.

#include "validator/keywords/object/required.h"

#include <algorithm>  // std::find
#include <array>      // std::array
#include <string>     // std::string
#include <vector>     // std::vector

#include "validator/keywords/keywords.h"
#include "validator/keywords/object/member_folding.h"
#include "validator/keywords/object/member_walk.h"

namespace varnitel {

namespace {

// The different names in byte order, for one walk over an object's
// members. Their count is what the member-count shortcut compares with:
// counting repeats would reject {"a": 1} against ["a", "a"] in is_valid
// while validate finds nothing missing.
std::vector<std::string> sorted_distinct(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return json_detail::compare_names(a, b) < 0; });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// `Names` is a fixed array (one to three names inline) or a vector.
template <class Names>
class RequiredNames final : public Validate {
 public:
  RequiredNames(Names names, std::vector<std::string> sorted, Location location)
      : names_(std::move(names)), sorted_(std::move(sorted)), location_(std::move(location)) {
    // The per-name locations of trace, made once rather than per event.
    for (std::size_t i = 0; i < static_cast<std::size_t>(names_.end() - names_.begin()); ++i)
      index_locations_.push_back(location_.join_index(i));
  }

  bool is_valid(const Json& instance, ValidationContext&) const override {
    if (!instance.is_object()) return true;
    if (instance.size() < sorted_.size()) return false;
    return walk_sorted_names(
        instance, sorted_.size(), [this](std::size_t i) -> std::string_view { return sorted_[i]; },
        [](std::size_t, const Json* member) { return member != nullptr; });
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext&) const override {
    if (!instance.is_object()) return nullptr;
    for (const std::string& name : names_)
      if (!instance.contains(name)) return missing(name, instance, instance_path, evaluation_path);
    return nullptr;
  }
  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext&) const override {
    if (!instance.is_object()) return {};
    ErrorList errors;
    for (const std::string& name : names_)
      if (!instance.contains(name)) errors.push_back(missing(name, instance, instance_path, evaluation_path));
    return ErrorIterator(std::move(errors));
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_object(); }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext&) const override {
    if (!instance.is_object()) {
      report_event(callback, instance_path, location_, TraceOutcome::NotApplicable);
      return true;
    }
    bool valid = true;
    std::size_t index = 0;
    for (const std::string& name : names_) {
      bool present = instance.contains(name);
      report_outcome(callback, instance_path, index_locations_[index++], present);
      valid = valid && present;
    }
    report_outcome(callback, instance_path, location_, valid);
    return valid;
  }

 private:
  ErrorPtr missing(const std::string& name, const Json& instance, const LazyLocation& instance_path,
                   const LazyEvaluationPath* evaluation_path) const {
    return keyword_error(ValidationErrorKind::Required, Json::string(name), instance, instance_path, evaluation_path,
                         location_);
  }

  Names names_;                      // as listed: errors and events follow this order
  std::vector<std::string> sorted_;  // distinct, in byte order
  Location location_;
  std::vector<Location> index_locations_;  // location/i
};

// The inline form: a fixed array whose unused slots are skipped.
struct SmallNames {
  std::array<std::string, 3> names;
  std::size_t count = 0;
  const std::string* begin() const noexcept { return names.data(); }
  const std::string* end() const noexcept { return names.data() + count; }
};

}  // namespace

std::expected<std::unique_ptr<Validate>, ErrorPtr> new_required_validator(const Json& value, const Location& location) {
  if (!value.is_array()) return std::unexpected(expected_type_error(JsonType::Array, value, location));
  std::vector<std::string> names;
  names.reserve(value.size());
  for (const Json& item : value.items()) {
    if (!item.is_string()) return std::unexpected(expected_type_error(JsonType::String, item, location));
    names.emplace_back(item.str());
  }
  std::vector<std::string> sorted = sorted_distinct(names);
  if (names.empty() || names.size() > 3)
    return std::make_unique<RequiredNames<std::vector<std::string>>>(std::move(names), std::move(sorted), location);
  SmallNames small;
  for (std::string& name : names) small.names[small.count++] = std::move(name);
  return std::make_unique<RequiredNames<SmallNames>>(std::move(small), std::move(sorted), location);
}

CompileResult compile_required(const CompileContext& context, const Json& schema, const Json& value) {
  // One name beside "additionalProperties": false, or two beside a small
  // "properties": that keyword's validator checks them.
  if (additional_properties_folds_required(context, schema) || properties_folds_required(context, schema))
    return no_validator();
  return new_required_validator(value, context.location().join("required"));
}

}  // namespace varnitel
