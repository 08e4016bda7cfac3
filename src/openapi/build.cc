// The operations map build: base path, version (a version or a schema
// dialect the map does not read as the description says is an issue of the
// description as a whole, said first), path items in the sorted
// order of "paths" (a path item's "$ref" target first, then its own method
// members), and the passes that mark operations another template shadows in
// the router and say which templates no request reaches. Whatever a path
// item declares that the map cannot take is a build issue. Tested by
// tests/cpp/openapi/openapi_build_test.cc, openapi_issue_text_test.cc and
// openapi_testdata_test.cc.

#include "openapi/build.h"

#include <filesystem>    // std::filesystem
#include <span>          // std::span
#include <system_error>  // std::error_code
#include <tuple>         // std::tuple
#include <vector>        // std::vector

#include "hydration/hydrate.h"
#include "json/writer.h"
#include "lumvex/preprocess.h"
#include "openapi/content.h"
#include "openapi/document_context.h"
#include "openapi/operations/operation_builders.h"
#include "openapi/routing/routes.h"
#include "referencing/retrieval/default_retrieve.h"

namespace varnitel {
namespace {

struct ReferenceBase {
  std::optional<std::string> directory;  // absent: the current working directory
  bool file_references = true;
};

// A document read from a file resolves its references beside that file;
// joining them beneath the file's own path could never find anything.
ReferenceBase reference_base(const DocumentOrigin& origin) {
  using Source = DocumentOrigin::Source;
  if (origin.source == Source::Url || (origin.location && is_http_url(*origin.location)))
    return {std::nullopt, false};
  if (!origin.location) return {};
  std::filesystem::path location(*origin.location);
  std::error_code ec;
  if (origin.source == Source::File || std::filesystem::is_regular_file(location, ec))
    return {location.parent_path().string(), true};
  return {*origin.location, true};
}

bool is_extension(std::string_view name) { return name.starts_with("x-") || name.starts_with("X-"); }

// Members a path item holds beside its operations. An object under any other
// name that is no method is an operation the map cannot count.
bool is_path_item_field(std::string_view name) {
  return name == "$ref" || name == "parameters" || name == "summary" || name == "description" || name == "servers" ||
         is_extension(name);
}

using OperationBuilder = void (*)(PathItem&, std::string_view, std::string_view, const Json&, DocumentContext&,
                                  std::span<const Json>);

struct PathItemBuild {
  PathItem& item;
  std::string_view template_text;
  DocumentContext& context;
  OperationBuilder build;
  // An extension member of "paths" is built as ever, but it is no path item,
  // so nothing its shape loses is said.
  bool extension = false;

  void issue(IssuePlace place, SpecError error, HttpMethod method = HttpMethod::None) {
    if (!extension) add_build_issue(context, method, template_text, std::move(place), std::move(error));
  }
};

// The elements of a path item's "parameters"; any other value but null
// loses them, which the path item says.
std::span<const Json> path_level_parameters(PathItemBuild& b, const Json& path_item) {
  const Json* parameters = path_item.find("parameters");
  if (auto misplaced = misplaced_parameters(parameters)) {
    b.issue(std::move(misplaced->place), std::move(misplaced->error));
    return {};
  }
  if (parameters == nullptr) return {};
  std::vector<PlacedError> repeated;
  repeated_parameters(b.context, parameters->items(), repeated);
  for (PlacedError& error : repeated) b.issue(std::move(error.place), std::move(error.error));
  return parameters->items();
}

// One member of a path item or of its "$ref" target. A target's method
// member becomes an operation whatever its value; the item's own only when
// it is an object.
void build_member(PathItemBuild& b, const JsonMember& member, std::span<const Json> parameters, bool referenced) {
  std::string_view name = member.name();
  if (HttpMethod method = parse_method(name); method != HttpMethod::None) {
    if (referenced || member.value.is_object())
      b.build(b.item, name, b.template_text, member.value, b.context, parameters);
    else
      b.issue({}, SpecError::wrong_type({}, kTypeObject), method);
    return;
  }
  if (member.value.is_object() && !is_path_item_field(name))
    b.issue(IssuePlace::path_item(name), SpecError::with_message(SpecErrorKind::NotMethod, {}));
}

// The operations of a path item's "$ref" target, each with the referring
// item's path-level parameters and then the target's own.
void build_referenced_item(PathItemBuild& b, const Json& reference, std::span<const Json> parameters) {
  auto target = resolve_ref(b.context, reference, true);
  if (!target) {
    b.issue(IssuePlace::path_item("$ref"), std::move(target.error()));
  } else if (!(*target)->is_object()) {
    b.issue(IssuePlace::path_item("$ref"), SpecError::wrong_type("$ref", kTypeObject));
  } else {
    if (auto chain = reference_chain(**target)) b.issue(IssuePlace::path_item("$ref"), std::move(*chain));
    std::span<const Json> own = path_level_parameters(b, **target);
    std::vector<Json> joined;
    if (!own.empty() && parameters.empty()) {
      parameters = own;
    } else if (!own.empty()) {
      joined.reserve(parameters.size() + own.size());
      joined.insert(joined.end(), parameters.begin(), parameters.end());
      joined.insert(joined.end(), own.begin(), own.end());
      parameters = joined;
    }
    for (const JsonMember& member : (*target)->members())
      if (member.name() != "$ref") build_member(b, member, parameters, true);
  }
  pop_location(b.context);
}

// Templates whose operations no routed request reaches: one with the shape
// of an earlier template, whose route that one holds, one with a "{"
// never closed, which no route can hold, and one that (after the base
// path) does not begin with "/", as every request path does. A template
// the router refused for another reason is still matched from the
// fallback list.
void note_unreachable_templates(OperationsMap& map) {
  std::string_view base = map.base_path ? std::string_view(*map.base_path) : std::string_view();
  auto as_written = [&](std::string_view text) { return text.starts_with(base) ? text.substr(base.size()) : text; };
  auto add = [&](std::string_view text, SpecError error) {
    auto index = find_path_entry(map.paths, text);
    if (!index || map.paths[*index].item.size() == 0 || is_extension(as_written(text))) return;
    map.build_issues.push_back({.path = std::string(as_written(text)),
                                .place = IssuePlace::routes(),
                                .error = std::move(error),
                                .method = HttpMethod::None});
  };
  for (const auto& [text, conflict] : map.route_conflicts)
    add(text, SpecError::with_message(SpecErrorKind::RouteTaken, std::string(as_written(conflict.earlier))));
  for (const auto& [text, reason] : map.unroutable)
    if (!parse_path_template(trim_one_trailing_slash(text)))
      add(text, SpecError::with_message(SpecErrorKind::UnclosedBrace, {}));
  for (const PathEntry& entry : map.paths)
    if (!entry.text.starts_with('/')) add(entry.text, SpecError::with_message(SpecErrorKind::NoLeadingSlash, {}));
}

void mark_shadowed_operations(OperationsMap& map) {
  std::vector<std::tuple<std::size_t, HttpMethod, const std::string*>> notes;
  for (const auto& [text, conflict] : map.route_conflicts) {
    auto refused = find_path_entry(map.paths, text);
    auto earlier = find_path_entry(map.paths, conflict.route);
    if (!refused || !earlier) continue;
    const PathItem& winner = map.paths[*earlier].item;
    walk_path_item(map.paths[*refused].item, [&](HttpMethod method, const Operation&) {
      if (find_operation_slot(winner, method) != nullptr) notes.emplace_back(*refused, method, &conflict.route);
    });
  }
  for (auto [index, method, route] : notes)
    if (Operation* operation = find_operation_slot(map.paths[index].item, method)) operation->shadowed_by = *route;
}

// A member's value as an issue quotes it: compact JSON, a container by kind.
std::string value_text(const Json& value) {
  if (value.is_array()) return "an array";
  if (value.is_object()) return "an object";
  return to_json(value);
}

// 2020-12 itself, or OpenAPI's dialect of it, which the compilation is.
bool reads_as_2020_12(const Json& dialect) {
  if (!dialect.is_string()) return false;
  return draft_from_meta_schema_url(dialect.str()) == Draft::Draft202012 ||
         dialect.str().starts_with("https://spec.openapis.org/oas/3.1/dialect/");
}

// Where the description names a version or a dialect the map does not read
// as it says, one issue each: the map is built all the same, read as the
// issue says.
std::vector<BuildIssue> reading_issues(const Json& document, SpecVersion version) {
  std::vector<BuildIssue> issues;
  auto note = [&](SpecErrorKind kind, std::string_view keyword, const Json* value) {
    SpecError error = SpecError::with_message(kind, value != nullptr ? value_text(*value) : std::string());
    error.keyword = keyword;
    issues.push_back({.path = {}, .place = IssuePlace::document(), .error = std::move(error)});
  };
  if (const Json* swagger = document.find("swagger")) {
    if (!swagger->is_string() || swagger->str() != "2.0") note(SpecErrorKind::UnreadVersion, "swagger", swagger);
  } else if (const Json* openapi = document.find("openapi")) {
    bool known = openapi->is_string() &&
                 (names_openapi_version(openapi->str(), "3.0") || names_openapi_version(openapi->str(), "3.1"));
    if (!known) note(SpecErrorKind::UnreadVersion, "openapi", openapi);
  } else {
    note(SpecErrorKind::UnreadVersion, {}, nullptr);
  }
  const Json* dialect = version == SpecVersion::OpenApi31 ? document.find("jsonSchemaDialect") : nullptr;
  if (dialect != nullptr && !reads_as_2020_12(*dialect)) note(SpecErrorKind::UnreadDialect, {}, dialect);
  return issues;
}

}  // namespace

OperationsMap build_coverage_map(const Json& document, std::optional<std::string_view> base_path,
                                 const DocumentOrigin& origin, std::shared_ptr<const Retriever> retriever) {
  std::optional<std::string_view> location;
  if (origin.location) location = *origin.location;
  SpecVersion version = detect_spec_version(document);
  const Json* paths = document.find("paths");
  if (paths == nullptr || !paths->is_object()) {
    OperationsMap empty = new_operations_map(0, base_path, location);
    empty.build_issues = reading_issues(document, version);
    // A description of webhooks alone has no "paths"; one that is there
    // declares operations, and none of them can be counted.
    if (paths != nullptr && !paths->is_null())
      empty.build_issues.push_back(BuildIssue{.path = {},
                                              .place = IssuePlace::paths(),
                                              .error = SpecError::wrong_type({}, kTypeObject),
                                              .method = HttpMethod::None});
    return empty;
  }

  std::optional<std::string> declared;
  if (!base_path) declared = derive_base_path(document);
  OperationsMap map = new_operations_map(paths->size(), base_path ? base_path : declared, location);
  ReferenceBase base = reference_base(origin);
  std::optional<std::string_view> directory;
  if (base.directory) directory = *base.directory;
  DocumentContext context = new_document_context(document, version, directory);
  context.build_issues = reading_issues(document, version);
  context.file_references = base.file_references;
  context.hydration = std::make_shared<HydrationCache>();
  context.members = std::make_shared<SchemaMemberIndex>();
  // One retriever for the whole build: a remote reference that fails is
  // fetched once, whichever schemas and retries ask for it. A document
  // fetched from a URL may not have its schemas read local files.
  context.compile.retriever =
      retriever != nullptr ? std::move(retriever) : default_retrieve({.allow_file = base.file_references});
  // Memos per build: every schema that reaches a component links the nodes
  // the first one compiled and replays the map entries its walk made.
  context.compile.memos = std::make_shared<CompileMemos>();
  context.compile.maps = new_keyword_map_memo();
  context.content_schemas = new_content_schema_cache(context.hydration, context.members, context.compile);
  auto build = version == SpecVersion::Swagger2 ? build_swagger_operation : build_openapi_operation;

  for (const JsonMember& entry : paths->members()) {
    const Json& path_item = entry.value;
    std::string_view template_text = entry.name();
    bool extension = is_extension(template_text);
    if (!path_item.is_object()) {
      // null is how YAML writes an empty member: nothing is declared there.
      if (!path_item.is_null() && !extension)
        add_build_issue(context, HttpMethod::None, template_text, IssuePlace::path_item(),
                        SpecError::wrong_type({}, kTypeObject));
      continue;
    }
    PathItemBuild item{add_path(map, template_text), template_text, context, build, extension};
    std::span<const Json> path_parameters = path_level_parameters(item, path_item);
    for (const JsonMember& member : path_item.members()) {
      if (member.name() == "$ref")
        build_referenced_item(item, member.value, path_parameters);
      else
        build_member(item, member, path_parameters, false);
    }
  }
  map.build_issues = std::move(context.build_issues);
  mark_shadowed_operations(map);
  note_unreachable_templates(map);
  return map;
}

}  // namespace varnitel
