#pragma once
// Loading an API description: the parse order chosen by the document's
// name, the two readers, and the buffering default from the environment.
// No Python here, so `from_url` can run it with the interpreter released.

#include <expected>     // std::expected
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "json/value.h"
#include "support/regular_file.h"

namespace varnitel::binding {

/// Both readers refused the text: "Parse error:\n  JSON: {}\n  YAML: {}".
struct ParseFailure {
  std::string json_error;
  std::string yaml_error;
  std::string display() const;
};

/// Whether the last component of a "/"-separated path has the extension
/// "yaml" or "yml" exactly ("api.YAML", ".yaml" and "api.yaml.bak" do not).
bool has_yaml_extension(std::string_view path);

/// YAML first when `yaml_first`, else JSON first; the other reader is the
/// fallback.
std::expected<Json, ParseFailure> parse_schema_text(std::string_view text, bool yaml_first);

/// Why a parsed text can be no API description, which is an object
/// (an HTML page reads as one YAML string, a list as an array); nothing
/// for an object. The whole message of the ValueError.
///   refused_document(["a"]) == "Failed to parse schema: the document is an array, ..."
std::optional<std::string> refused_document(const Json& document);

/// Whether `_VARNITEL_XDIST` is exactly "1", read now.
bool default_buffering();

/// The I/O error of reading a whole file as UTF-8 text: the system's text
/// with " (os error N)", and `not_found` for ENOENT; `interrupted` when a
/// signal stopped it (`interrupted.repeat()` answered false).
struct ReadFailure {
  std::string text;
  bool not_found = false;
  bool interrupted = false;
};
/// At most 256 MiB, as a fetched document: a device that never ends
/// (/dev/zero) fails instead of taking all memory. A pipe is read as it
/// comes, waiting for its writer.
std::expected<std::string, ReadFailure> read_text_file(const std::string& path, OnInterrupt interrupted = {});

}  // namespace varnitel::binding
