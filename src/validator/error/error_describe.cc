// The keyword name and the message of every error kind.

#include <charconv>  // std::to_chars
#include <string>    // std::string

#include "json/writer.h"
#include "support/panic.h"
#include "validator/error/error.h"

namespace varnitel {

namespace {

// Twenty characters are exactly enough for the largest 64-bit value, 18446744073709551615, so the
// conversion cannot run out of room and its error code is ignored. std::to_chars writes no
// terminator, which is why the text is appended up to the returned end pointer.
void append_number(std::string& out, std::uint64_t value) {
  char digits[20];
  auto [end, ec] = std::to_chars(digits, digits + 20, value);
  (void)ec;
  out.append(digits, end);
}

// "... (" + entries in single quotes + " was unexpected)" / " were unexpected)".
std::string unexpected_list(std::string_view head, const std::vector<std::string>& entries) {
  std::string out(head);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ", ";
    out += '\'';
    out += entries[i];
    out += '\'';
  }
  // The head opens the parenthesis and this tail closes it: entries a and b give "... ('a', 'b'
  // were unexpected)". Only a list of exactly one takes the singular, so an empty list reads as
  // plural.
  out += entries.size() == 1 ? " was unexpected)" : " were unexpected)";
  return out;
}

// Lists up to three options in full. From four on it writes the first two and counts the rest, so
// a long enum does not grow the message with each option: instance 9 against [1,2,3,4,5] gives "9
// is not one of 1, 2 or 3 other candidates". That count is at least 2, so the plural is always
// right.
std::string enum_message(const Json& instance, const Json& options) {
  if (!options.is_array()) panic("Enum options must be a JSON array");
  std::string out = to_json(instance);
  out += " is not one of ";
  auto items = options.items();
  if (items.size() >= 4) {
    write_json(out, items[0]);
    out += ", ";
    write_json(out, items[1]);
    out += " or ";
    append_number(out, items.size() - 2);
    out += " other candidates";
    return out;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Only the last separator is " or ": three options read "1, 2 or 3", two read "1 or 2", and a
    // single one gets no separator.
    if (i > 0) out += i + 1 == items.size() ? " or " : ", ";
    write_json(out, items[i]);
  }
  return out;
}

// The noun is split into a stem and two endings so that irregular plurals work: "propert" takes
// "y" or "ies", " item" takes nothing or "s". The ending follows the limit, not the size of the
// instance, so a limit of 0 gives "0 items" and a limit of 1 gives "1 item".
std::string limit_message(const Json& instance, std::string_view middle, std::uint64_t limit, std::string_view one,
                          std::string_view many, std::string_view stem) {
  std::string out = to_json(instance);
  out += middle;
  append_number(out, limit);
  out += stem;
  out += limit == 1 ? one : many;
  return out;
}

// The tail is copied into a string first because operator+ in C++20 does not join a string and a
// string_view.
std::string instance_then(const Json& instance, std::string_view tail) { return to_json(instance) + std::string(tail); }

std::string instance_then_value(const Json& instance, std::string_view middle, const Json& value) {
  std::string out = to_json(instance);
  out += middle;
  write_json(out, value);
  return out;
}

// Unlike the instance, the name is not passed through the JSON writer: it goes between the quotes
// exactly as stored. The tail may be empty when the quoted name ends the sentence.
std::string instance_then_quoted(const Json& instance, std::string_view middle, std::string_view name,
                                 std::string_view tail) {
  std::string out = to_json(instance);
  out += middle;
  out += '"';
  out += name;
  out += '"';
  out += tail;
  return out;
}

// Each case reads the payload alternative that belongs to its kind through std::get, so an error
// built with a mismatched payload throws std::bad_variant_access here instead of giving a wrong
// message.
std::string message_of(const ValidationError& outer) {
  // A names-error wraps the error of the name; unwrap without recursion.
  const ValidationError* error = &outer;
  while (error->kind == ValidationErrorKind::PropertyNames) error = &error->inner();
  // Bound only after the unwrapping, so the text speaks of the innermost error's instance and not
  // of the one held by the wrapping error.
  const Json& instance = error->instance;
  using K = ValidationErrorKind;
  // There is no default label, so compilers that check enum switches can point out a newly added
  // kind that has no message yet.
  switch (error->kind) {
    case K::AdditionalItems: {
      if (!instance.is_array()) panic("Always valid");
      std::string out = "Additional items are not allowed (";
      auto items = instance.items();
      std::uint64_t limit = error->limit();
      // The limit is the number of leading items allowed, so the unexpected ones start at that
      // index: [1,2,3] with limit 1 gives "(2, 3 were unexpected)".
      for (std::size_t i = limit; i < items.size(); ++i) {
        if (i > limit) out += ", ";
        write_json(out, items[i]);
      }
      // The min keeps the unsigned subtraction from wrapping when the limit exceeds the item
      // count: 2 items with limit 5 give 2 - 2 = 0, which takes the plural.
      out += items.size() - std::min<std::size_t>(limit, items.size()) == 1 ? " was unexpected)" : " were unexpected)";
      return out;
    }
    case K::AdditionalProperties:
      return unexpected_list("Additional properties are not allowed (", error->names());
    case K::AnyOf:
      return instance_then(instance, " is not valid under any of the schemas listed in the 'anyOf' keyword");
    case K::RegexEngine: {
      const auto& data = std::get<RegexEngineData>(error->payload);
      switch (data.stage) {
        case RegexEngineData::Stage::Parse: {
          std::string out = "Parsing error at position ";
          append_number(out, data.position);
          out += ": ";
          out += data.description;
          return out;
        }
        case RegexEngineData::Stage::Compile:
          return "Error compiling regex: " + data.description;
        case RegexEngineData::Stage::Run:
          return "Error executing regex: " + data.description;
      }
      // Reached only if the stage holds a value outside its three enumerators.
      return {};
    }
    case K::PatternEvaluation:
      // The payload already is the finished message and is passed on unchanged.
      return error->name();
    case K::Constant:
      return to_json(error->value()) + " was expected";
    case K::Contains:
      return "None of " + to_json(instance) + " are valid under the given schema";
    case K::ContentEncoding:
      return instance_then_quoted(instance, " is not compliant with ", error->name(), " content encoding");
    case K::ContentMediaType:
      return instance_then_quoted(instance, " is not compliant with ", error->name(), " media type");
    case K::Custom:
      return error->custom().message;
    case K::Enum:
      return enum_message(instance, error->value());
    case K::ExclusiveMaximum:
      return instance_then_value(instance, " is greater than or equal to the maximum of ", error->value());
    case K::ExclusiveMinimum:
      return instance_then_value(instance, " is less than or equal to the minimum of ", error->value());
    case K::FalseSchema:
      return "False schema does not allow " + to_json(instance);
    case K::Format:
      return instance_then_quoted(instance, " is not a ", error->name(), "");
    case K::FromUtf8: {
      const auto& data = std::get<FromUtf8Data>(error->payload);
      std::string out;
      // The index is the length of the valid prefix, which is the offset of the first bad byte.
      // With a prefix of 3 and an error length of 1 the text is "invalid utf-8 sequence of 1 bytes
      // from index 3"; without a length it is "incomplete utf-8 byte sequence from index 3".
      if (data.error_len) {
        out = "invalid utf-8 sequence of ";
        append_number(out, *data.error_len);
        out += " bytes from index ";
      } else {
        out = "incomplete utf-8 byte sequence from index ";
      }
      append_number(out, data.valid_up_to);
      return out;
    }
    case K::MaxItems:
      return limit_message(instance, " has more than ", error->limit(), "", "s", " item");
    case K::Maximum:
      return instance_then_value(instance, " is greater than the maximum of ", error->value());
    case K::MaxLength:
      return limit_message(instance, " is longer than ", error->limit(), "", "s", " character");
    case K::MaxProperties:
      return limit_message(instance, " has more than ", error->limit(), "y", "ies", " propert");
    case K::MinItems:
      return limit_message(instance, " has less than ", error->limit(), "", "s", " item");
    case K::Minimum:
      return instance_then_value(instance, " is less than the minimum of ", error->value());
    case K::MinLength:
      return limit_message(instance, " is shorter than ", error->limit(), "", "s", " character");
    case K::MinProperties:
      return limit_message(instance, " has less than ", error->limit(), "y", "ies", " propert");
    case K::MultipleOf:
      return instance_then_value(instance, " is not a multiple of ", error->value());
    case K::Not:
      return to_json(error->value()) + " is not allowed for " + to_json(instance);
    case K::OneOfMultipleValid:
      return instance_then(instance, " is valid under more than one of the schemas listed in the 'oneOf' keyword");
    case K::OneOfNotValid:
      return instance_then(instance, " is not valid under any of the schemas listed in the 'oneOf' keyword");
    case K::Pattern:
      return instance_then_quoted(instance, " does not match ", error->name(), "");
    case K::PropertyNames:
      return {};  // unwrapped above
    case K::Required:
      // The name is held as a JSON value, so it is printed in JSON form; the instance lacking it
      // is not shown.
      return to_json(error->value()) + " is a required property";
    case K::Type: {
      const TypeKind& type = error->type_kind();
      // A single type is quoted here, while a set relies on listed() for its whole text,
      // separators included.
      if (!type.multiple) return instance_then_quoted(instance, " is not of type ", json_type_name(type.single), "");
      return to_json(instance) + " is not of types " + type.set.listed();
    }
    case K::UnevaluatedItems:
      return unexpected_list("Unevaluated items are not allowed (", error->names());
    case K::UnevaluatedProperties:
      return unexpected_list("Unevaluated properties are not allowed (", error->names());
    case K::UniqueItems:
      return instance_then(instance, " has non-unique elements");
    case K::Reference:
      return std::get<ReferenceError>(error->payload).message();
  }
  return {};
}

}  // namespace

// The mapping cannot be reversed, since several kinds share a keyword: three give "pattern", two
// "oneOf" and two "contentEncoding". The views point at string literals, so they stay valid for
// the whole program.
std::string_view error_kind_keyword(ValidationErrorKind kind) noexcept {
  using K = ValidationErrorKind;
  switch (kind) {
    case K::Reference: return "$ref";
    case K::AdditionalItems: return "additionalItems";
    case K::AdditionalProperties: return "additionalProperties";
    case K::AnyOf: return "anyOf";
    case K::RegexEngine: return "pattern";
    case K::PatternEvaluation: return "pattern";
    case K::Constant: return "const";
    case K::Contains: return "contains";
    case K::ContentEncoding: return "contentEncoding";
    case K::ContentMediaType: return "contentMediaType";
    case K::Custom: return "";
    case K::Enum: return "enum";
    case K::ExclusiveMaximum: return "exclusiveMaximum";
    case K::ExclusiveMinimum: return "exclusiveMinimum";
    // Not a real JSON Schema keyword: a schema that is just false has none, so this name stands in
    // for it.
    case K::FalseSchema: return "falseSchema";
    case K::Format: return "format";
    case K::FromUtf8: return "contentEncoding";
    case K::MaxItems: return "maxItems";
    case K::Maximum: return "maximum";
    case K::MaxLength: return "maxLength";
    case K::MaxProperties: return "maxProperties";
    case K::MinItems: return "minItems";
    case K::Minimum: return "minimum";
    case K::MinLength: return "minLength";
    case K::MinProperties: return "minProperties";
    case K::MultipleOf: return "multipleOf";
    case K::Not: return "not";
    case K::OneOfMultipleValid: return "oneOf";
    case K::OneOfNotValid: return "oneOf";
    case K::Pattern: return "pattern";
    case K::PropertyNames: return "propertyNames";
    case K::Required: return "required";
    case K::Type: return "type";
    case K::UnevaluatedItems: return "unevaluatedItems";
    case K::UnevaluatedProperties: return "unevaluatedProperties";
    case K::UniqueItems: return "uniqueItems";
  }
  return "";
}

// The keyword comes from the outer error but the message from the innermost one. A PropertyNames
// error wrapping a MaxLength error therefore reports "propertyNames" with the "is longer than"
// text. A Custom error supplies its own keyword, because the kind alone maps to an empty one.
ErrorDescription describe_error(const ValidationError& error) {
  std::string keyword = error.kind == ValidationErrorKind::Custom ? error.custom().keyword
                                                                  : std::string(error_kind_keyword(error.kind));
  return ErrorDescription{std::move(keyword), message_of(error)};
}

}  // namespace varnitel
