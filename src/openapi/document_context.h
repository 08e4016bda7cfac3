#pragma once
// The state the builders share while one document becomes the operations
// map: the document, its version, where relative file references are
// looked up, the external documents read so far and the build issues.

#include <expected>       // std::expected
#include <memory>         // std::shared_ptr
#include <optional>       // std::optional
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <unordered_map>  // std::unordered_map
#include <vector>         // std::vector

#include "http/methods.h"
#include "json/value.h"
#include "lumvex/coverage.h"
#include "openapi/spec_error.h"
#include "openapi/spec_version.h"

namespace varnitel {

class ContentSchemaCache;
class HydrationCache;
class SchemaMemberIndex;

struct DocumentContext {
  explicit DocumentContext(const Json& document) : root(document) {}

  const Json& root;
  std::string base_location;  // a directory: relative file references are joined to it
  std::vector<std::string> location_stack;
  std::unordered_map<std::string, Json> document_cache;  // joined path → document
  std::vector<BuildIssue> build_issues;
  // Set by the Swagger 2.0 builder while an operation's parameters are
  // built; read by the body-parameter builder.
  std::optional<std::string> consumes_media_type;
  std::string default_media_type = "application/json";
  SpecVersion version = SpecVersion::OpenApi30;
  // Off for a document fetched from a URL: its references may not read the
  // local file system.
  bool file_references = true;
  // Response schemas prepared so far (see build_content_map); absent: none kept.
  std::shared_ptr<ContentSchemaCache> content_schemas;
  // What hydrating against `root` has learnt so far, and which member names
  // the parts of the document hold; absent: nothing kept.
  std::shared_ptr<HydrationCache> hydration;
  std::shared_ptr<SchemaMemberIndex> members;
  // What the compilations of the build's schemas share: the retriever of
  // their remote references and the compile memos; empty: nothing shared.
  CompileShare compile;
};

/// A context whose `base_location` is `location`, else the current working
/// directory, else empty.
DocumentContext new_document_context(const Json& root, SpecVersion version,
                                     std::optional<std::string_view> location);

/// The value a "$ref" names: "#/pointer" in the root document, or
/// "file.json#/pointer" in a JSON file beside `base_location` (read once per
/// build). Remote references are never fetched. With `push_location` (a path
/// item's "$ref"), the referenced file's directory becomes the base until
/// `pop_location`.
///
///   resolve_ref(ctx, "#/components/parameters/Limit", false) → that member
///   resolve_ref(ctx, "https://x/defs.json#/A", false) → UnsupportedRef
std::expected<const Json*, SpecError> resolve_ref(DocumentContext& context, const Json& reference,
                                                  bool push_location);

/// `resolve_ref` for what an operation refers to (a parameter, a request
/// body, a response): a target that is itself a reference object is not
/// followed, and gives RefChain.
std::expected<const Json*, SpecError> resolve_part_ref(DocumentContext& context, const Json& reference);

/// RefChain when the target of a "$ref" holds a "$ref" of its own.
std::optional<SpecError> reference_chain(const Json& target);

/// Restores the base that the last pushing `resolve_ref` replaced.
void pop_location(DocumentContext& context);

/// The FileRef message of a file that cannot be opened (or is no regular file).
inline constexpr std::string_view kCannotOpenFile = "Can't open file";

/// FileRef with the message "Invalid JSON in referenced file".
SpecError invalid_json_file_error(std::string path, std::string fragment);

/// One `BuildIssue`; HttpMethod::None for a problem of the path item itself.
void add_build_issue(DocumentContext& context, HttpMethod method, std::string_view template_text, IssuePlace place,
                     SpecError error);

/// One `BuildIssue` per error, in order, each with its own copy of the
/// template text.
void append_build_issues(DocumentContext& context, HttpMethod method, std::string_view template_text,
                         std::vector<PlacedError>&& errors);

/// Whether the text begins with "http://" or "https://", in any case.
bool is_http_url(std::string_view text) noexcept;

}  // namespace varnitel
