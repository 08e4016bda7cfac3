// "type": the single-type and the type-set validators, in their by-value
// and Draft 4 forms (which differ only in how "integer" is tested).

#include "validator/keywords/type.h"

#include "json/writer.h"
#include "validator/keywords/keywords.h"
#include "validator/types.h"

namespace varnitel {

namespace {

// `extra` holds type bits accepted beyond the named ones (null, for an
// OpenAPI "nullable" sibling); errors name the declared types only.
class SingleTypeValidator final : public Validate {
 public:
  SingleTypeValidator(JsonType type, bool draft4, Location location, std::uint8_t extra = 0)
      : check_{static_cast<std::uint8_t>(static_cast<std::uint8_t>(type) | extra), draft4},
        type_(type),
        location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext&) const override {
    return type_check_accepts(check_, instance);
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (is_valid(instance, context)) return nullptr;
    return keyword_error(ValidationErrorKind::Type, TypeKind::one(type_), instance, instance_path, evaluation_path,
                         location_);
  }
  const Location& location() const noexcept override { return location_; }
  TypeCheck check() const noexcept { return check_; }

 private:
  TypeCheck check_;
  JsonType type_;
  Location location_;
};

class MultipleTypesValidator final : public Validate {
 public:
  MultipleTypesValidator(JsonTypeSet types, bool draft4, Location location, std::uint8_t extra = 0)
      : check_{static_cast<std::uint8_t>(types.bits() | extra), draft4}, types_(types), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext&) const override {
    return type_check_accepts(check_, instance);
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (is_valid(instance, context)) return nullptr;
    return keyword_error(ValidationErrorKind::Type, TypeKind::any_of(types_), instance, instance_path,
                         evaluation_path, location_);
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (check_.draft4) return Validate::apply(instance, instance_path, evaluation_path, context);
    if (is_valid(instance, context)) return ApplyResult::valid_result();
    // The by-value form words its output with the set in parentheses.
    std::string message = to_json(instance) + " is not of types " + types_.parenthesised();
    return ApplyResult::invalid_result({ErrorDescription{"type", std::move(message)}});
  }
  const Location& location() const noexcept override { return location_; }
  TypeCheck check() const noexcept { return check_; }

 private:
  TypeCheck check_;
  JsonTypeSet types_;
  Location location_;
};

std::expected<std::unique_ptr<Validate>, ErrorPtr> single_type(std::string_view name, const Location& location,
                                                               const Json& value, bool draft4,
                                                               std::uint8_t extra = 0) {
  std::uint8_t bit = type_from_name(name);
  if (bit == 0) return std::unexpected(unexpected_type_error(location, value));
  return std::make_unique<SingleTypeValidator>(static_cast<JsonType>(bit), draft4, location, extra);
}

// The null bit when the schema object is nullable in the OpenAPI sense: a
// "nullable" member decides; without one, an "x-nullable" member.
std::uint8_t nullable_bit(const CompileContext& context, const Json& schema) {
  if (!context.config().nullable_types() || !schema.is_object()) return 0;
  const Json* flag = schema.find("nullable");
  if (flag == nullptr) flag = schema.find("x-nullable");
  return flag != nullptr && flag->is_true() ? static_cast<std::uint8_t>(JsonType::Null) : 0;
}

CompileResult compile(const CompileContext& context, const Json& schema, const Json& value, bool draft4) {
  Location location = context.location().join("type");
  std::uint8_t extra = nullable_bit(context, schema);
  if (value.is_string()) return single_type(value.str(), location, value, draft4, extra);
  if (!value.is_array())
    return std::unexpected(
        expected_types_error(JsonTypeSet(static_cast<std::uint8_t>(JsonType::String) |
                                         static_cast<std::uint8_t>(JsonType::Array)),
                             value, location));
  auto items = value.items();
  if (items.size() == 1) {
    if (!items[0].is_string()) return std::unexpected(expected_type_error(JsonType::String, items[0], location));
    return single_type(items[0].str(), location, items[0], draft4, extra);
  }
  JsonTypeSet types;
  for (const Json& item : items) {
    if (!item.is_string()) return std::unexpected(expected_type_error(JsonType::String, item, location));
    std::uint8_t bit = type_from_name(item.str());
    if (bit == 0) return std::unexpected(unknown_type_error(location, item));
    types.insert(static_cast<JsonType>(bit));
  }
  return std::make_unique<MultipleTypesValidator>(types, draft4, std::move(location), extra);
}

}  // namespace

std::expected<std::unique_ptr<Validate>, ErrorPtr> new_single_type_validator(std::string_view name,
                                                                             const Location& location,
                                                                             const Json& value) {
  return single_type(name, location, value, false);
}

std::expected<std::unique_ptr<Validate>, ErrorPtr> new_single_type_validator_draft4(std::string_view name,
                                                                                    const Location& location,
                                                                                    const Json& value) {
  return single_type(name, location, value, true);
}

std::optional<TypeCheck> type_check_of(const Validate& validator) {
  if (auto* single = dynamic_cast<const SingleTypeValidator*>(&validator)) return single->check();
  if (auto* multiple = dynamic_cast<const MultipleTypesValidator*>(&validator)) return multiple->check();
  return std::nullopt;
}

ErrorPtr unexpected_type_error(const Location& location, const Json& value) {
  return schema_error(ValidationErrorKind::Custom, CustomData{"", "Unexpected type"}, value, location);
}

ErrorPtr unknown_type_error(const Location& location, const Json& element) {
  static const Json names = Json::array({Json::string("array"), Json::string("boolean"), Json::string("integer"),
                                         Json::string("null"), Json::string("number"), Json::string("object"),
                                         Json::string("string")});
  return schema_error(ValidationErrorKind::Enum, names, element, location);
}

CompileResult compile_type(const CompileContext& context, const Json& schema, const Json& value) {
  return compile(context, schema, value, false);
}

CompileResult compile_type_draft4(const CompileContext& context, const Json& schema, const Json& value) {
  return compile(context, schema, value, true);
}

}  // namespace varnitel
