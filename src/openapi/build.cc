// The operations map build: base path, version, path items in the sorted
// order of "paths" (a path item's "$ref" target first, then its own method
// members), and the pass that marks operations another template shadows in
// the router. Tested by tests/cpp/openapi/openapi_build_test.cc and
// tests/cpp/openapi/openapi_testdata_test.cc.

#include "openapi/build.h"

#include <filesystem>    // std::filesystem
#include <system_error>  // std::error_code
#include <tuple>         // std::tuple

#include "hydration/hydrate.h"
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

}  // namespace

OperationsMap build_coverage_map(const Json& document, std::optional<std::string_view> base_path,
                                 const DocumentOrigin& origin, std::shared_ptr<const Retriever> retriever) {
  std::optional<std::string_view> location;
  if (origin.location) location = *origin.location;
  const Json* paths = document.find("paths");
  if (paths == nullptr || !paths->is_object()) return new_operations_map(0, base_path, location);

  std::optional<std::string> declared;
  if (!base_path) declared = derive_base_path(document);
  OperationsMap map = new_operations_map(paths->size(), base_path ? base_path : declared, location);
  SpecVersion version = detect_spec_version(document);
  ReferenceBase base = reference_base(origin);
  std::optional<std::string_view> directory;
  if (base.directory) directory = *base.directory;
  DocumentContext context = new_document_context(document, version, directory);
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
    if (!path_item.is_object()) continue;
    std::span<const Json> path_parameters;
    if (const Json* parameters = path_item.find("parameters"); parameters != nullptr && parameters->is_array())
      path_parameters = parameters->items();
    std::string_view template_text = entry.name();
    PathItem& item = add_path(map, template_text);
    for (const JsonMember& member : path_item.members()) {
      if (member.name() == "$ref") {
        // An unresolvable path-item reference loses its operations silently.
        auto target = resolve_ref(context, member.value, true);
        if (target)
          for (const JsonMember& shared : (*target)->members())
            build(item, shared.name(), template_text, shared.value, context, path_parameters);
        pop_location(context);
        continue;
      }
      if (member.value.is_object()) build(item, member.name(), template_text, member.value, context, path_parameters);
    }
  }
  map.build_issues = std::move(context.build_issues);
  mark_shadowed_operations(map);
  return map;
}

}  // namespace varnitel
