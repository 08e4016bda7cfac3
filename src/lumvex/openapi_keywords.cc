// The OpenAPI keywords: "nullable"/"x-nullable" refuse null (and the text
// "null", which is how a decoded parameter carries it) when false; "example"
// and "default" are advisory checks whose trace tells whether a value equal
// to theirs was seen, and one that differs.
// Tested by tests/cpp/lumvex/lumvex_openapi_compile_test.cc.

#include <memory>       // std::make_shared, std::make_unique
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "lumvex/openapi_formats.h"
#include "validator/value/equal.h"

namespace varnitel {
namespace {

// The message is copied into the error, so the view passed in need not outlive the call.
ErrorPtr custom_error(const Json& instance, const LazyLocation& instance_path, std::string_view message) {
  // The custom keyword validator re-anchors the error at the keyword.
  return keyword_error(ValidationErrorKind::Custom, CustomData{"", std::string(message)}, instance, instance_path,
                       nullptr, empty_location());
}

// Holds the keyword's boolean and decides from that and the instance alone; a sibling "type" is
// not consulted here.
class NullableKeyword final : public CustomKeyword {
 public:
  explicit NullableKeyword(bool nullable) : nullable_(nullable) {}
  bool is_valid(const Json& instance) const override {
    // With `nullable_` true everything passes. With false, null and the exact text "null" are
    // refused, while "", "Null" and 0 pass.
    return nullable_ || !(instance.is_null() || (instance.is_string() && instance.str() == "null"));
  }
  // A null ErrorPtr means the instance passed; going through `is_valid` keeps both entry points in
  // agreement.
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path) const override {
    return is_valid(instance) ? nullptr : custom_error(instance, instance_path, "instance is null but nullable=false");
  }

 private:
  bool nullable_;
};

// Serves "example" and "default" alike, so its error text says "Example" for either keyword.
class ExampleKeyword final : public CustomKeyword {
 public:
  explicit ExampleKeyword(Json value) : value_(std::move(value)) {}
  bool is_valid(const Json& instance) const override { return json_equal(value_, instance); }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path) const override {
    return is_valid(instance) ? nullptr : custom_error(instance, instance_path, "Example does not match");
  }
  // A value that differs still yields an error from `validate`; this flag is what marks that
  // result as advisory, so dropping it would turn every example into a constraint.
  bool is_advisory() const override { return true; }

 private:
  Json value_;
};

class NullableFactory final : public CustomKeywordFactory {
 public:
  std::expected<std::unique_ptr<CustomKeyword>, ErrorPtr> create(const Json&, const Json& value,
                                                                 const Location& location,
                                                                 std::string_view name) const override {
    // The type is checked while the schema compiles: false builds a keyword that refuses null,
    // whereas "false" or 0 is a schema error and builds none.
    if (value.is_bool()) return std::make_unique<NullableKeyword>(value.is_true());
    ErrorPtr error = schema_error(ValidationErrorKind::Custom, CustomData{"", "`nullable` value should be boolean"},
                                  value, location);
    // `name` tells which spelling was used, since the message reads `nullable` for "x-nullable"
    // too.
    return std::unexpected(custom_keyword_error(std::move(error), value, location, name));
  }
};

class ExampleFactory final : public CustomKeywordFactory {
 public:
  std::expected<std::unique_ptr<CustomKeyword>, ErrorPtr> create(const Json&, const Json& value, const Location&,
                                                                 std::string_view) const override {
    // Any JSON value can be an example, null included, so creation never reports a schema error.
    return std::make_unique<ExampleKeyword>(value);
  }
};

}  // namespace

void register_openapi_keywords(ValidatorOptions& options) {
  // The factories hold no state, so one instance of each is made on the first call and shared by
  // all options registered later.
  static const auto example = std::make_shared<const ExampleFactory>();
  static const auto nullable = std::make_shared<const NullableFactory>();
  options.keywords.emplace("example", example);
  options.keywords.emplace("default", example);
  options.keywords.emplace("nullable", nullable);
  options.keywords.emplace("x-nullable", nullable);
}

}  // namespace varnitel
