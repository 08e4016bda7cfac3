#pragma once
// Validation errors: one failed check with its kind and data, the instance
// that failed, where it sits, which keyword failed, how evaluation reached
// that keyword through references, and the keyword's absolute location.
//
// Errors are built only on failure paths, and hold no text: the message is
// made by `describe_error` when someone asks. A keyword validator builds its
// error with `keyword_error`; a compile function rejects a schema value with
// `schema_error` (or `expected_type_error`). The schema node that runs a
// keyword stamps the keyword's absolute location on errors that have none.

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint8_t, std::uint64_t
#include <memory>       // std::unique_ptr
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <variant>      // std::variant
#include <vector>       // std::vector

#include "json/value.h"
#include "referencing/error.h"
#include "validator/absolute_uri.h"
#include "validator/location.h"
#include "validator/paths.h"
#include "validator/types.h"

namespace varnitel {

/// The kinds of failed checks, numbered as the whole system names them; the
/// reference kind (a schema whose reference does not resolve) has no number.
enum class ValidationErrorKind : std::uint8_t {
  Reference = 0,
  AdditionalItems = 9,
  AdditionalProperties = 10,
  AnyOf = 11,
  RegexEngine = 12,
  PatternEvaluation = 13,
  Constant = 14,
  Contains = 15,
  ContentEncoding = 16,
  ContentMediaType = 17,
  Custom = 18,
  Enum = 19,
  ExclusiveMaximum = 20,
  ExclusiveMinimum = 21,
  FalseSchema = 22,
  Format = 23,
  FromUtf8 = 24,
  MaxItems = 25,
  Maximum = 26,
  MaxLength = 27,
  MaxProperties = 28,
  MinItems = 29,
  Minimum = 30,
  MinLength = 31,
  MinProperties = 32,
  MultipleOf = 33,
  Not = 34,
  OneOfMultipleValid = 35,
  OneOfNotValid = 36,
  Pattern = 37,
  PropertyNames = 38,
  Required = 39,
  Type = 40,
  UnevaluatedItems = 41,
  UnevaluatedProperties = 42,
  UniqueItems = 43,
};

struct ValidationError;
using ErrorPtr = std::unique_ptr<ValidationError>;
using ErrorList = std::vector<ErrorPtr>;

/// The expected type of a Type error: one type, or a set.
struct TypeKind {
  bool multiple = false;
  JsonType single = JsonType::Null;
  JsonTypeSet set;
  static TypeKind one(JsonType type) noexcept { return {false, type, {}}; }
  static TypeKind any_of(JsonTypeSet types) noexcept { return {true, JsonType::Null, types}; }
};

struct CustomData {
  std::string keyword;
  std::string message;
};

/// Per subschema, every error it produced (anyOf, oneOf).
using BranchErrors = std::vector<ErrorList>;

struct RegexEngineData {
  enum class Stage : std::uint8_t { Parse, Compile, Run };
  Stage stage = Stage::Compile;
  std::size_t position = 0;  // parse errors: the byte position
  std::string description;   // the engine's own words
};

struct FromUtf8Data {
  std::string bytes;                      // the decoded bytes
  std::size_t valid_up_to = 0;            // length of the valid prefix
  std::optional<std::size_t> error_len;   // none: the input ended inside a sequence
};


/// The data of a kind. Which alternative a kind holds:
///   uint64_t: AdditionalItems, MaxItems, MaxLength, MaxProperties, MinItems,
///             MinLength, MinProperties (the limit);
///   Json: Constant (expected), Enum (options), Maximum, Minimum,
///         ExclusiveMaximum, ExclusiveMinimum (the limit as written),
///         MultipleOf (divisor), Not (the subschema), Required (the name);
///   string: Format, Pattern, ContentEncoding, ContentMediaType (a name),
///           PatternEvaluation (the message);
///   vector<string>: AdditionalProperties, UnevaluatedProperties,
///                   UnevaluatedItems (the unexpected entries);
///   ErrorPtr: PropertyNames (the error of the name);
///   nothing: Contains, FalseSchema, UniqueItems.
using ErrorPayload = std::variant<std::monostate, std::uint64_t, Json, std::string, std::vector<std::string>,
                                  TypeKind, CustomData, BranchErrors, ErrorPtr, RegexEngineData, FromUtf8Data,
                                  ReferenceError>;

struct ValidationError {
  EvaluationPath evaluation_path;
  ValidationErrorKind kind = ValidationErrorKind::FalseSchema;
  ErrorPayload payload;
  /// The value that failed. A shared handle to the value inside the
  /// evaluated instance (copying it costs a count, never the contents), so
  /// an error never dangles.
  Json instance;
  Location instance_path;
  Location schema_path;
  std::optional<AbsoluteUri> absolute_keyword_location;

  ~ValidationError();

  std::uint64_t limit() const { return std::get<std::uint64_t>(payload); }
  const Json& value() const { return std::get<Json>(payload); }
  const std::string& name() const { return std::get<std::string>(payload); }
  const std::vector<std::string>& names() const { return std::get<std::vector<std::string>>(payload); }
  const TypeKind& type_kind() const { return std::get<TypeKind>(payload); }
  const CustomData& custom() const { return std::get<CustomData>(payload); }
  const BranchErrors& branches() const { return std::get<BranchErrors>(payload); }
  const ValidationError& inner() const { return *std::get<ErrorPtr>(payload); }
};

/// The error of a keyword validator that rejected `instance`: evaluation path
/// from the reference frame (none without one), instance path from the
/// frame, schema path the keyword's location, no absolute location yet.
ErrorPtr keyword_error(ValidationErrorKind kind, ErrorPayload payload, const Json& instance,
                       const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                       const Location& location);

/// A compile-time error about a schema value: instance `value`, empty
/// instance path, schema path and plain evaluation path `location`.
ErrorPtr schema_error(ValidationErrorKind kind, ErrorPayload payload, const Json& value, const Location& location);

/// A compile-time Type error expecting one type (`expected_type_error`) or a
/// set of types (`expected_types_error`).
ErrorPtr expected_type_error(JsonType expected, const Json& value, const Location& location);
ErrorPtr expected_types_error(JsonTypeSet expected, const Json& value, const Location& location);

/// The error of a failed format check (no absolute location).
ErrorPtr format_error(Location schema_path, EvaluationPath evaluation_path, Location instance_path,
                      const Json& instance, std::string_view format_name);

/// A reference that did not resolve while compiling: kind Reference, null
/// instance, empty paths, plain empty evaluation path.
ErrorPtr error_from_reference_error(ReferenceError reference_error);

/// Resolves the evaluation path into one plain location (the schema path
/// when there is none). What `unbox_error` gives.
struct UnboxedError {
  ValidationErrorKind kind;
  ErrorPayload payload;
  Json instance;
  Location instance_path;
  Location schema_path;
  Location evaluation_path;
  std::optional<AbsoluteUri> absolute_keyword_location;
};
UnboxedError unbox_error(ErrorPtr error);

/// The error made self-contained with a plain evaluation path. The instance
/// is already a shared handle, so nothing else changes.
ErrorPtr to_owned_error(ErrorPtr error);

/// The keyword name and message of an error, made on demand.
struct ErrorDescription {
  std::string keyword;
  std::string message;
  friend bool operator==(const ErrorDescription&, const ErrorDescription&) = default;
};
ErrorDescription describe_error(const ValidationError& error);

/// The keyword name of a kind ("$ref" for Reference; the stored name for
/// Custom is not known here and gives "").
std::string_view error_kind_keyword(ValidationErrorKind kind) noexcept;

}  // namespace varnitel
