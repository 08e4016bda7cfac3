// Parameter objects: checks, styles and formats, the inline schemas of
// Swagger 2.0 parameters, the upsert rule and implicit path parameters.
// Tested by tests/cpp/openapi/openapi_parameters_test.cc.

#include <string>         // std::string
#include <unordered_set>  // std::unordered_set
#include <utility>        // std::move

#include "hydration/hydrate.h"
#include "openapi/document_context.h"
#include "openapi/parameters/parameter_builders.h"

namespace varnitel {
namespace {

// Schema keywords of a Swagger 2.0 non-body parameter, copied to its inline
// schema. Form data takes "collectionFormat" along and "type" last.
constexpr std::string_view kGeneralKeywords[] = {
    "type",      "format",    "items",     "maximum",  "exclusiveMaximum", "minimum",
    "exclusiveMinimum", "maxLength", "minLength", "pattern", "maxItems", "minItems",
    "uniqueItems", "enum", "multipleOf", "x-nullable"};
// "type" is left out here because build_inline_schema sets it on the finished schema, after
// hydration has run.
constexpr std::string_view kFormDataKeywords[] = {
    "format",    "items",     "collectionFormat", "maximum", "exclusiveMaximum", "minimum",
    "exclusiveMinimum", "maxLength", "minLength", "pattern", "maxItems", "minItems",
    "uniqueItems", "enum", "multipleOf", "x-nullable"};

// The root goes along with the schema so that hydration can work against the whole document. The
// caller's draft is only a starting point: the schema itself is also consulted for the draft used
// here. A hydration error is turned into a SpecError, which lets the builders pass it straight on.
std::expected<Json, SpecError> hydrated(const Json& schema, Draft draft, const DocumentContext& context) {
  auto result = hydrate_schema(schema, context.root, schema_draft(draft, schema), context.hydration.get());
  if (!result) return std::unexpected(SpecError::from_hydration(std::move(result.error())));
  return std::move(*result);
}

// Gathers the schema keywords that Swagger 2.0 writes beside "name" and "in" into an object that
// can be compiled like any other schema. {"name": "ids", "in": "query", "type": "array", "items":
// {"type": "integer"}} yields {"type": "array", "items": {"type": "integer"}} before hydration. A
// parameter with none of the keywords yields an empty object, not an error.
std::expected<Json, SpecError> build_inline_schema(const Json& parameter, const DocumentContext& context,
                                                  bool form_data) {
  std::vector<JsonMember> members;
  std::span<const std::string_view> keywords = form_data ? std::span(kFormDataKeywords) : std::span(kGeneralKeywords);
  for (std::string_view keyword : keywords)
    if (const Json* value = parameter.find(keyword)) members.push_back({Json::string(keyword), *value});
  auto schema = hydrated(Json::object(std::move(members)), schema_draft(SpecVersion::Swagger2), context);
  if (!schema) return schema;
  // Set after hydration, so hydration never sees the type of a form field, and a Swagger type such
  // as "file" lands in the schema as it was written.
  if (form_data)
    if (const Json* type = parameter.find("type")) schema->set("type", *type);
  return schema;
}

// An absent or non-string "style" falls back to the default, while a string that names no path
// style is an error: "form" is refused here although a query accepts it.
std::expected<ParameterStyle, SpecError> parse_path_style(const Json& parameter) {
  const Json* style = parameter.find("style");
  if (style == nullptr || !style->is_string()) return ParameterStyle::Simple;
  std::string_view text = style->str();
  if (text == "simple") return ParameterStyle::Simple;
  if (text == "label") return ParameterStyle::Label;
  if (text == "matrix") return ParameterStyle::Matrix;
  return std::unexpected(SpecError::invalid_keyword("style", std::string(text)));
}

// Follows the same fallback rule as parse_path_style, but leaves the list of names to
// query_style_from_text, so a new query style has to be added there.
std::expected<ParameterStyle, SpecError> parse_query_style(const Json& parameter) {
  const Json* style = parameter.find("style");
  if (style == nullptr || !style->is_string()) return ParameterStyle::Form;
  if (auto parsed = query_style_from_text(style->str())) return *parsed;
  return std::unexpected(SpecError::invalid_keyword("style", std::string(style->str())));
}

// A header has the one style "simple", a cookie "form": the map decodes
// them so, and any other would count values the description does not mean.
std::optional<SpecError> refused_fixed_style(const Json& parameter, std::string_view only) {
  const Json* style = parameter.find("style");
  // Here nullopt means accepted and a value is the error, the reverse of the parse functions
  // around it. An absent or non-string style passes, as the default does elsewhere.
  if (style == nullptr || !style->is_string() || style->str() == only) return std::nullopt;
  return SpecError::invalid_keyword("style", std::string(style->str()));
}

// "multi" means repeated keys, which a path or a header cannot express, so the caller says whether
// it may appear. Where it may not, it drops through to the error like an unknown name. An absent
// or non-string format reads as csv.
std::expected<CollectionFormat, SpecError> parse_collection_format(const Json& parameter, bool multi_allowed) {
  const Json* format = parameter.find("collectionFormat");
  if (format == nullptr || !format->is_string()) return CollectionFormat::Csv;
  std::string_view text = format->str();
  if (text == "csv") return CollectionFormat::Csv;
  if (text == "ssv") return CollectionFormat::Ssv;
  if (text == "tsv") return CollectionFormat::Tsv;
  if (text == "pipes") return CollectionFormat::Pipes;
  if (text == "multi" && multi_allowed) return CollectionFormat::Multi;
  return std::unexpected(SpecError::invalid_keyword("collectionFormat", std::string(text)));
}

// Stricter than the style parsers: the fallback serves an absent keyword only, and a value of the
// wrong type, such as the string "true", is an error.
std::expected<bool, SpecError> parse_explode(const Json& parameter, bool fallback) {
  const Json* explode = parameter.find("explode");
  if (explode == nullptr) return fallback;
  if (!explode->is_bool()) return std::unexpected(SpecError::wrong_type("explode", kTypeBoolean));
  return explode->as_bool();
}

Parameter wrap(ParameterShape shape, ParameterLocation location, TypedParameter record) {
  return Parameter{.shape = shape, .location = location, .record = std::move(record)};
}

// Checks run in the order location, schema, style, explode, and the first failure is returned. A
// parameter with both a missing schema and a bad style therefore reports the schema.
std::expected<Parameter, SpecError> build_openapi_parameter(const DocumentContext& context, const Json& parameter,
                                                            std::string_view name, std::string_view in) {
  // Neither variable has an initial value. Each branch below must set both or return, and a new
  // location has to keep to that.
  ParameterLocation location;
  bool explode_default;
  if (in == "path") {
    location = ParameterLocation::Path, explode_default = false;
  } else if (in == "query") {
    location = ParameterLocation::Query, explode_default = true;
  } else if (in == "header") {
    location = ParameterLocation::Header, explode_default = false;
  } else if (in == "cookie") {
    location = ParameterLocation::Cookie, explode_default = true;
  } else {
    return std::unexpected(SpecError::invalid_keyword("in", std::string(in)));
  }
  const Json* schema_value = parameter.find("schema");
  if (schema_value == nullptr) return std::unexpected(SpecError::missing_keyword("schema"));
  auto schema = hydrated(*schema_value, schema_draft(context.version), context);
  if (!schema) return std::unexpected(std::move(schema.error()));
  // For a header or a cookie this value is never read: their builders take no style, and the check
  // below merely refuses a wrong one.
  ParameterStyle style = ParameterStyle::Simple;
  if (location == ParameterLocation::Path || location == ParameterLocation::Query) {
    auto parsed = location == ParameterLocation::Path ? parse_path_style(parameter) : parse_query_style(parameter);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    style = *parsed;
  } else if (auto refused = refused_fixed_style(parameter, location == ParameterLocation::Header ? "simple" : "form")) {
    return std::unexpected(std::move(*refused));
  }
  auto explode = parse_explode(parameter, explode_default);
  if (!explode) return std::unexpected(std::move(explode.error()));
  Draft draft = schema_draft(context.version);
  // A default-constructed expected holds a value, not an error, so a case that forgot to assign it
  // would pass the check after the switch with an empty record.
  std::expected<TypedParameter, SpecError> record;
  switch (location) {
    case ParameterLocation::Path:
      record = build_path_parameter(std::string(name), style, *explode, std::move(*schema), draft, context.compile);
      break;
    case ParameterLocation::Query:
      record = build_query_parameter(std::string(name), style, *explode, std::move(*schema), draft, context.compile);
      break;
    case ParameterLocation::Header:
      record = build_header_parameter(std::string(name), *explode, std::move(*schema), draft, context.compile);
      break;
    // Stands for Cookie, the one location left after the chain above. Only one case runs, so the
    // schema is moved from once.
    default:
      record = build_cookie_parameter(std::string(name), *explode, std::move(*schema), draft, context.compile);
      break;
  }
  if (!record) return std::unexpected(std::move(record.error()));
  return wrap(ParameterShape::OpenApi, location, std::move(*record));
}

// Takes "body", which carries a schema of its own, apart from the other locations, whose schema is
// gathered from the parameter's keywords. "cookie" is not a Swagger 2.0 location and ends as an
// invalid "in".
std::expected<Parameter, SpecError> build_swagger_parameter(const DocumentContext& context, const Json& parameter,
                                                            std::string_view name, std::string_view in) {
  Draft draft = schema_draft(SpecVersion::Swagger2);
  if (in == "body") {
    const Json* schema_value = parameter.find("schema");
    if (schema_value == nullptr) return std::unexpected(SpecError::missing_keyword("schema"));
    auto schema = hydrated(*schema_value, draft, context);
    if (!schema) return std::unexpected(std::move(schema.error()));
    // Stays empty when the context names no consumed media type. The builder gets it beside the
    // default media type, so it can tell the two situations apart.
    std::optional<std::string_view> consumes;
    if (context.consumes_media_type) consumes = *context.consumes_media_type;
    auto record = build_body_parameter(std::string(name), context.default_media_type, std::move(*schema),
                                       consumes, draft, context.compile);
    if (!record) return std::unexpected(std::move(record.error()));
    // Assembled in place because wrap accepts a TypedParameter, and a body has a record type of
    // its own.
    return Parameter{.shape = ParameterShape::Swagger, .location = ParameterLocation::Body,
                     .record = std::move(*record)};
  }
  ParameterLocation location;
  if (in == "path") {
    location = ParameterLocation::Path;
  } else if (in == "query") {
    location = ParameterLocation::Query;
  } else if (in == "header") {
    location = ParameterLocation::Header;
  } else if (in == "formData") {
    location = ParameterLocation::FormData;
  } else {
    return std::unexpected(SpecError::invalid_keyword("in", std::string(in)));
  }
  bool form_data = location == ParameterLocation::FormData;
  auto schema = build_inline_schema(parameter, context, form_data);
  if (!schema) return std::unexpected(std::move(schema.error()));
  // Query and form data may repeat a key, so these two allow "multi"; the same text on a path or
  // header parameter is refused. The schema is built first, so its errors come before those of the
  // format.
  auto format = parse_collection_format(parameter, form_data || location == ParameterLocation::Query);
  if (!format) return std::unexpected(std::move(format.error()));
  std::expected<TypedParameter, SpecError> record;
  switch (location) {
    case ParameterLocation::Path:
      record = build_swagger_path_parameter(std::string(name), *format, std::move(*schema), draft, context.compile);
      break;
    case ParameterLocation::Query:
      record = build_swagger_query_parameter(std::string(name), *format, std::move(*schema), draft, context.compile);
      break;
    case ParameterLocation::Header:
      record = build_swagger_header_parameter(std::string(name), *format, std::move(*schema), draft, context.compile);
      break;
    default:
      record = build_form_data_parameter(std::string(name), *format, std::move(*schema), draft, context.compile);
      break;
  }
  if (!record) return std::unexpected(std::move(record.error()));
  return wrap(ParameterShape::Swagger, location, std::move(*record));
}

}  // namespace

// The comparison is exact and case-sensitive. nullopt leaves the reaction to the caller:
// parse_query_style makes it an error.
std::optional<ParameterStyle> query_style_from_text(std::string_view text) noexcept {
  if (text == "form") return ParameterStyle::Form;
  if (text == "spaceDelimited") return ParameterStyle::SpaceDelimited;
  if (text == "pipeDelimited") return ParameterStyle::PipeDelimited;
  if (text == "deepObject") return ParameterStyle::DeepObject;
  return std::nullopt;
}

// Form data reads "form_data" here but "formData" in a Swagger document, so this text cannot be
// compared with a parameter's "in" value.
std::string_view location_text(ParameterLocation location) noexcept {
  switch (location) {
    case ParameterLocation::Path: return "path";
    case ParameterLocation::Query: return "query";
    case ParameterLocation::Header: return "header";
    case ParameterLocation::Cookie: return "cookie";
    case ParameterLocation::Body: return "body";
    case ParameterLocation::FormData: return "form_data";
  }
  // Reached only by a value outside the enumerators. Without a default case, compilers can warn
  // when a new location has no text.
  return "";
}

// An OpenAPI body goes by its media type, a Swagger body by its declared name.
// ParameterUpserts::key builds on this, so bodies for "application/json" and "text/plain" stay
// separate entries. The view points into the record and must not outlive it or a change to it.
std::string_view Parameter::name() const noexcept {
  if (const TypedParameter* t = typed()) return t->name;
  const BodyParameter& b = *body();
  return shape == ParameterShape::OpenApi ? std::string_view(b.media_type) : std::string_view(b.name);
}

// These accessors need a member of the same name in every alternative of the record. The
// spelled-out reference return type matters: a plain lambda would return a copy instead of the
// stored member.
std::uint64_t& Parameter::hits() noexcept {
  return std::visit([](auto& r) -> std::uint64_t& { return r.hits; }, record);
}
double& Parameter::fully_covered_at() noexcept {
  return std::visit([](auto& r) -> double& { return r.fully_covered_at; }, record);
}
KeywordCoverageMap& Parameter::keywords() noexcept {
  return std::visit([](auto& r) -> KeywordCoverageMap& { return r.keywords; }, record);
}
const KeywordCoverageMap& Parameter::keywords() const noexcept {
  return std::visit([](const auto& r) -> const KeywordCoverageMap& { return r.keywords; }, record);
}
const Json& Parameter::schema() const noexcept {
  return std::visit([](const auto& r) -> const Json& { return r.schema; }, record);
}
const CompiledSchema& Parameter::validator() const noexcept {
  return std::visit([](const auto& r) -> const CompiledSchema& { return r.validator; }, record);
}

// Checks what both versions share, "name" before "in", and then leaves the rest to the builder for
// the document's version. A value that is not an object, or is an empty one, is reported as a
// missing "name".
std::expected<Parameter, SpecError> build_parameter(const DocumentContext& context, const Json& parameter) {
  if (!parameter.is_object() || parameter.empty()) return std::unexpected(SpecError::missing_keyword("name"));
  const Json* name = parameter.find("name");
  if (name == nullptr) return std::unexpected(SpecError::missing_keyword("name"));
  if (!name->is_string()) return std::unexpected(SpecError::wrong_type("name", kTypeString));
  const Json* in = parameter.find("in");
  if (in == nullptr) return std::unexpected(SpecError::missing_keyword("in"));
  if (!in->is_string()) return std::unexpected(SpecError::wrong_type("in", kTypeString));
  if (context.version == SpecVersion::Swagger2)
    return build_swagger_parameter(context, parameter, name->str(), in->str());
  return build_openapi_parameter(context, parameter, name->str(), in->str());
}

// Maps each key to a position in the list, which stays valid when the vector reallocates, as a
// pointer would not. Inserting, removing or reordering entries by other means would make the
// positions wrong.
ParameterUpserts::ParameterUpserts(std::vector<Parameter>& parameters) : parameters_(parameters) {
  at_.reserve(parameters.size());
  // try_emplace keeps the first position of a repeated key. With equal keys at 0 and 2, a later
  // upsert replaces entry 0 and leaves entry 2 alone.
  for (std::size_t i = 0; i < parameters.size(); ++i) at_.try_emplace(key(parameters[i]), i);
}

void ParameterUpserts::upsert(Parameter parameter) {
  // The size before the push is the index the new entry will get. With [id, page] in the list, a
  // new "sort" is stored as 2 and appended, while a second "page" finds 1 and overwrites it in
  // place, keeping the order. The key must be taken before the parameter is moved from.
  auto [slot, added] = at_.try_emplace(key(parameter), parameters_.size());
  if (added)
    parameters_.push_back(std::move(parameter));
  else
    parameters_[slot->second] = std::move(parameter);
}

// Shape and location take one character each, so the name always starts at the third and needs no
// separator. A path "id" and a query "id" get different keys.
std::string ParameterUpserts::key(const Parameter& parameter) {
  std::string key;
  key += static_cast<char>(parameter.shape);
  key += static_cast<char>(parameter.location);
  key += parameter.name();
  return key;
}

// For "/users/{id}/posts/{post_id}" with a declared path parameter "id", this appends "post_id" as
// a string parameter. A query parameter of the same name does not count as declared.
void add_implicit_path_parameters(const DocumentContext& context, std::vector<Parameter>& parameters,
                                  std::string_view template_text) {
  // Owns its strings on purpose: the push_back calls below may reallocate the vector, which would
  // leave views into the parameters' names dangling.
  std::unordered_set<std::string> declared;
  for (const Parameter& parameter : parameters)
    if (parameter.location == ParameterLocation::Path) declared.emplace(parameter.name());
  std::size_t at = 0;
  while ((at = template_text.find('{', at)) != std::string_view::npos) {
    // In "/users/{id}" the braces are at 7 and 10, so the name is the 2 characters from 8 and the
    // search goes on at 11. Without a closing brace the name runs to the end of the template and
    // the loop stops.
    std::size_t close = template_text.find('}', at + 1);
    std::string_view name = template_text.substr(at + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                      : close - at - 1);
    at = close == std::string_view::npos ? template_text.size() : close + 1;
    if (name.empty()) continue;
    // The insertion doubles as the duplicate test, so a placeholder that occurs twice in the
    // template is added once.
    if (!declared.emplace(name).second) continue;
    Json schema = Json::object({{Json::string("type"), Json::string("string")}});
    // Both branches use what a declared path parameter gets when it has no style keywords: csv for
    // Swagger 2.0, simple without explode for OpenAPI. A record that cannot be built is left out,
    // and the caller is not told.
    if (context.version == SpecVersion::Swagger2) {
      auto record = build_swagger_path_parameter(std::string(name), CollectionFormat::Csv, std::move(schema),
                                                 schema_draft(SpecVersion::Swagger2), context.compile);
      if (record)
        parameters.push_back(wrap(ParameterShape::Swagger, ParameterLocation::Path, std::move(*record)));
    } else {
      auto record = build_path_parameter(std::string(name), ParameterStyle::Simple, false, std::move(schema),
                                         schema_draft(context.version), context.compile);
      if (record)
        parameters.push_back(wrap(ParameterShape::OpenApi, ParameterLocation::Path, std::move(*record)));
    }
  }
}

}  // namespace varnitel
