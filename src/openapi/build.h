#pragma once
// `build_coverage_map`: an API description (Swagger 2.0, OpenAPI 3.0 or 3.1)
// becomes the operations map. It never fails: a document without usable
// "paths" gives an empty map, problems inside operations become build
// issues, and nothing is fetched from the network.

#include <cstdint>      // std::uint8_t
#include <memory>       // std::shared_ptr
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "json/value.h"
#include "openapi/operations/operations_map.h"
#include "openapi/spec_version.h"

namespace varnitel {

class Retriever;

/// Where the document came from, which decides how its file references
/// ("defs.json#/Pet") are read:
/// - File: `location` is the document's path; references resolve against
///   the directory that holds it.
/// - Url: `location` is the URL; references to files are refused
///   (UnsupportedRef), so a fetched document cannot read local files.
/// - Dict: `location` is the caller's base directory (the current working
///   directory when absent). A location naming a regular file stands for
///   its directory, and one that is an http or https URL is treated as Url.
struct DocumentOrigin {
  enum class Source : std::uint8_t { File, Url, Dict } source = Source::Dict;
  std::optional<std::string> location;

  static DocumentOrigin file(std::string path) { return {Source::File, std::move(path)}; }
  static DocumentOrigin url(std::string url) { return {Source::Url, std::move(url)}; }
  static DocumentOrigin dict(std::optional<std::string> location = std::nullopt) {
    return {Source::Dict, std::move(location)};
  }
};

/// The operations map of `document` (read only, not kept). A `base_path`
/// given by the caller replaces the one the document declares; both lose
/// every trailing "/". The map keeps `origin.location` unchanged. Remote
/// references of the schemas go through `retriever`, one for the whole
/// build; when null, a new `default_retrieve` that reads files unless the
/// document came from a URL.
OperationsMap build_coverage_map(const Json& document, std::optional<std::string_view> base_path,
                                 const DocumentOrigin& origin, std::shared_ptr<const Retriever> retriever = nullptr);

/// The base path a document declares: Swagger "2.0" "basePath", else the
/// path of the first server's URL with its variables' defaults filled in.
/// Trailing "/" are not removed here.
std::optional<std::string> derive_base_path(const Json& document);

/// A "swagger" member makes Swagger 2.0; an "openapi" text that names 3.1
/// (`names_openapi_version`) OpenAPI 3.1; anything else is read as 3.0.
SpecVersion detect_spec_version(const Json& document);

/// Whether an "openapi" text names `version` ("3.1"): the text itself, or
/// it and a "." in front of the rest ("3.1.0", not "3.10").
bool names_openapi_version(std::string_view text, std::string_view version) noexcept;

}  // namespace varnitel
