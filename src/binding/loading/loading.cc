// The parts of document loading that do not touch Python.

#include "binding/loading/loading.h"

#include <cerrno>   // errno
#include <cstdlib>  // std::getenv
#include <cstring>  // std::strerror
#include <vector>   // std::vector

#include <fcntl.h>   // open
#include <unistd.h>  // close

#include "binding/loading/fetch.h"
#include "json/reader.h"
#include "json/yaml.h"
#include "support/regular_file.h"
#include "support/utf8.h"

namespace varnitel::binding {

// The JSON text comes first whichever reader ran first, because `parse_schema_text` fills the
// fields by reader and not by order of trial.
std::string ParseFailure::display() const {
  return "Parse error:\n  JSON: " + json_error + "\n  YAML: " + yaml_error;
}

// Walks the components, keeping the last one that counts, then looks for its final dot:
// "specs/api.yaml/." ends with `last` at "api.yaml" and answers true.
bool has_yaml_extension(std::string_view path) {
  // The components as a file-system path has them: repeated and trailing
  // separators vanish, and so does "." except as the first component.
  std::string_view last;
  bool any = false;
  bool absolute = !path.empty() && path.front() == '/';
  std::size_t start = 0;
  bool first = true;
  // `<=` admits one more round at the very end, where the part is empty ("a/" with `start` 2);
  // `start` then becomes size + 1 and ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && (part != "." || (first && !absolute))) {
      last = part;
      any = true;
    }
    if (!part.empty() || start > 0) first = false;
    start = end + 1;
  }
  if (!any || last == "." || last == "..") return false;
  std::size_t dot = last.rfind('.');
  // A dot at 0 begins a hidden file's name and no extension; "api.v2.yml" has its last dot at 6,
  // which leaves "yml".
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = last.substr(dot + 1);
  return extension == "yaml" || extension == "yml";
}

// The fallback runs only when the first reader fails: a text the first one accepts as a bare
// string or list is returned as it is, and `refused_document` is what turns it down.
std::expected<Json, ParseFailure> parse_schema_text(std::string_view text, bool yaml_first) {
  if (yaml_first) {
    auto yaml = parse_yaml(text);
    if (yaml) return std::move(*yaml);
    auto json = parse_json(text);
    if (json) return std::move(*json);
    return std::unexpected(ParseFailure{json.error().to_string(), yaml.error().to_string()});
  }
  auto json = parse_json(text);
  if (json) return std::move(*json);
  auto yaml = parse_yaml(text);
  if (yaml) return std::move(*yaml);
  return std::unexpected(ParseFailure{json.error().to_string(), yaml.error().to_string()});
}

// Looks at the outermost kind only, so an object without "openapi" or "swagger" passes here.
std::optional<std::string> refused_document(const Json& document) {
  std::string_view kind;
  switch (document.kind()) {
    case JsonKind::Object: return std::nullopt;
    case JsonKind::Array: kind = "an array"; break;
    case JsonKind::String: kind = "a string"; break;
    case JsonKind::Number: kind = "a number"; break;
    case JsonKind::Boolean: kind = "a boolean"; break;
    case JsonKind::Null: kind = "null"; break;
  }
  return "Failed to parse schema: the document is " + std::string(kind) +
         ", not an API description (an object with \"openapi\" or \"swagger\")";
}

bool default_buffering() {
  const char* value = std::getenv("_VARNITEL_XDIST");
  // The null test must come first: a `string_view` cannot be built from the null pointer an unset
  // variable gives.
  return value != nullptr && std::string_view(value) == "1";
}

std::expected<std::string, ReadFailure> read_text_file(const std::string& path, OnInterrupt interrupted) {
  auto os_error = [](int code) {
    return std::unexpected(ReadFailure{std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")",
                                       code == ENOENT, code == EINTR});
  };
  // `c_str()` would end at the NUL for `open`, which would then open a different, shorter path.
  if (path.find('\0') != std::string::npos)
    return std::unexpected(ReadFailure{"file name contained an unexpected NUL byte"});
  int fd = -1;
  for (;;) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // a pipe's waits for a writer
    if (fd >= 0) break;
    // `errno` is copied before `repeat()` runs, since code called there may change it.
    int error = errno;
    if (error != EINTR || !interrupted.repeat()) return os_error(error);
  }
  // The result is held until the descriptor is closed, so every return below leaves nothing open;
  // the error code travels in it, out of reach of what `close` does to `errno`.
  auto text = read_to_end(fd, kMaxFetchBody, interrupted);
  ::close(fd);
  // Tested ahead of the general case, so that the cap gets its own message instead of the system's
  // text for EFBIG.
  if (!text && text.error() == EFBIG) return std::unexpected(ReadFailure{"file larger than 256 MiB"});
  if (!text) return os_error(text.error());
  if (!is_valid_utf8(*text)) return std::unexpected(ReadFailure{"stream did not contain valid UTF-8"});
  return std::move(*text);
}

}  // namespace varnitel::binding
