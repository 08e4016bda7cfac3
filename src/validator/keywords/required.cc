// "required": the names that an object instance must have, each reported
// separately under trace (location/i) before the keyword itself.

#include "validator/keywords/required.h"

#include <algorithm>  // std::find
#include <array>      // std::array
#include <string>     // std::string
#include <vector>     // std::vector

#include "validator/keywords/keywords.h"

namespace varnitel {

namespace {

// How many different names a list holds: an object with fewer members
// surely misses one. Counting repeats would reject {"a": 1} against
// ["a", "a"] in is_valid while validate finds nothing missing.
std::size_t distinct_count(const std::vector<std::string>& names) {
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]) ==
        names.begin() + static_cast<std::ptrdiff_t>(i))
      ++distinct;
  return distinct;
}

// `Names` is a fixed array (one to three names inline) or a vector.
template <class Names>
class RequiredNames final : public Validate {
 public:
  RequiredNames(Names names, std::size_t distinct, Location location)
      : names_(std::move(names)), distinct_(distinct), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext&) const override {
    if (!instance.is_object()) return true;
    if (instance.size() < distinct_) return false;
    for (const std::string& name : names_)
      if (!instance.contains(name)) return false;
    return true;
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
      report_outcome(callback, instance_path, location_.join_index(index++), present);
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

  Names names_;
  std::size_t distinct_;
  Location location_;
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
  std::size_t distinct = distinct_count(names);
  if (names.empty() || names.size() > 3)
    return std::make_unique<RequiredNames<std::vector<std::string>>>(std::move(names), distinct, location);
  SmallNames small;
  for (std::string& name : names) small.names[small.count++] = std::move(name);
  return std::make_unique<RequiredNames<SmallNames>>(std::move(small), distinct, location);
}

CompileResult compile_required(const CompileContext& context, const Json& schema, const Json& value) {
  const Json* properties = schema.find("properties");
  const Json* additional = schema.find("additionalProperties");
  bool patterns = schema.contains("patternProperties");
  // One name beside "additionalProperties": false: that keyword's validator
  // checks it.
  if (value.is_array() && value.size() == 1 && value.items()[0].is_string() && !patterns && properties != nullptr && additional != nullptr &&
      additional->is_false())
    return no_validator();
  // Two names beside a small "properties": the properties validator checks
  // them.
  if (value.is_array() && value.size() == 2 && value.items()[0].is_string() && value.items()[1].is_string() &&
      properties != nullptr && properties->is_object() && properties->size() <= 14 && !patterns &&
      !(additional != nullptr && (additional->is_false() || additional->is_object())))
    return no_validator();
  return new_required_validator(value, context.location().join("required"));
}

}  // namespace varnitel
