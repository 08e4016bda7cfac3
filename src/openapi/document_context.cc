// References of the document model: local pointers and JSON files beside the
// document. Tested by tests/cpp/openapi/openapi_document_context_test.cc.

#include "openapi/document_context.h"

#include <filesystem>    // std::filesystem
#include <system_error>  // std::error_code

#include "json/pointer.h"
#include "json/reader.h"
#include "json/writer.h"
#include "support/panic.h"
#include "support/regular_file.h"
#include "support/utf8.h"

namespace varnitel {
namespace {

// Turns a "$ref" into a pointer to the JSON value it names, and collects problems as build issues.
// The calls share one DocumentContext: its base directory decides where a relative file is looked
// up, and its cache owns the file documents that returned pointers lead into, so such a pointer is
// good only while that cache lives. A "#..." reference leads into the caller's root document
// instead. A pushing resolve_ref changes the base for later calls until pop_location puts the old
// one back.
bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The most a referenced file may hold, as for a fetched document.
constexpr std::size_t kMaxReferencedFileBytes = std::size_t{256} << 20;

// The document of a referenced file, or the FileRef error. A file that
// cannot be opened (or is no regular file) is "Can't open file"; one whose
// read fails, would block or passes the size limit, or whose text is not
// one JSON value, is "Invalid JSON in referenced file".
std::expected<Json, SpecError> read_json_file(const std::filesystem::path& path, const std::string& text,
                                              std::string_view fragment) {
  auto content = read_regular_file(path, kMaxReferencedFileBytes);
  if (!content) {
    if (content.error() == FileReadError::NotOpened)
      return std::unexpected(SpecError::file_ref(std::string(fragment), text, std::string(kCannotOpenFile)));
    return std::unexpected(invalid_json_file_error(text, std::string(fragment)));
  }
  auto document = parse_json(*content);
  if (!document) return std::unexpected(invalid_json_file_error(text, std::string(fragment)));
  return std::move(*document);
}

}  // namespace

bool is_http_url(std::string_view text) noexcept {
  return starts_with_ascii_nocase(text, "http://") || starts_with_ascii_nocase(text, "https://");
}

DocumentContext new_document_context(const Json& root, SpecVersion version,
                                     std::optional<std::string_view> location) {
  // The context keeps a reference to the root, not a copy, so the document has to outlive it.
  DocumentContext context(root);
  context.version = version;
  if (location) {
    context.base_location = std::string(*location);
  } else {
    // With an error_code, current_path reports a failure instead of throwing, and the base then
    // stays empty.
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) context.base_location = cwd.string();
  }
  return context;
}

std::expected<const Json*, SpecError> resolve_ref(DocumentContext& context, const Json& reference,
                                                  bool push_location) {
  if (!reference.is_string())
    return std::unexpected(SpecError::with_message(SpecErrorKind::RefNotString, to_json(reference)));
  std::string_view text = reference.str();
  if (!text.empty() && text[0] == '#') {
    std::string_view pointer = text.substr(1);
    if (const Json* target = pointer_lookup(context.root, pointer)) return target;
    return std::unexpected(SpecError::with_message(SpecErrorKind::UnresolvedPointer, std::string(pointer)));
  }
  std::size_t hash = text.find('#');
  if (is_http_url(text) || hash == std::string_view::npos || !context.file_references)
    return std::unexpected(SpecError::with_message(SpecErrorKind::UnsupportedRef, std::string(text)));

  std::string_view file = text.substr(0, hash);
  std::string_view fragment = text.substr(hash + 1);
  // With base "/api", "defs.json#/Pet" gives the file "defs.json", the fragment "/Pet" and the
  // path "/api/defs.json". An absolute file name replaces the base, as the path operator "/"
  // defines.
  std::filesystem::path joined = std::filesystem::path(context.base_location) / std::filesystem::path(file);
  std::string joined_text = utf8_lossy(joined.string());
  // The base changes before the file is read, so an error from the read or the fragment returns
  // with the new base in force and the old one on the stack. The references refused above push
  // nothing.
  if (push_location && joined.has_parent_path()) {
    context.location_stack.push_back(std::move(context.base_location));
    context.base_location = joined.parent_path().string();
  }
  // The key is the joined path as spelled: "a.json" and "./a.json" are read and kept apart. A
  // failed read stores nothing, so the next reference to that file tries again.
  auto cached = context.document_cache.find(joined_text);
  if (cached == context.document_cache.end()) {
    auto document = read_json_file(joined, joined_text, fragment);
    if (!document) return std::unexpected(std::move(document.error()));
    cached = context.document_cache.emplace(joined_text, std::move(*document)).first;
    if (cached == context.document_cache.end()) panic("Value is in cache as checked above");
  }
  // Elements of an unordered_map stay where they are when it grows, so pointers returned earlier
  // survive the reading of further files.
  if (const Json* target = pointer_lookup(cached->second, fragment)) return target;
  SpecError error = SpecError::with_message(SpecErrorKind::UnresolvedPointer, std::string(fragment));
  // The path marks a failure inside a referenced file; the root document's own failure above sets
  // none.
  error.path = std::move(joined_text);
  return std::unexpected(std::move(error));
}

std::optional<SpecError> reference_chain(const Json& target) {
  const Json* next = target.find("$ref");
  if (next == nullptr) return std::nullopt;
  return SpecError::with_message(SpecErrorKind::RefChain, to_json(*next));
}

std::expected<const Json*, SpecError> resolve_part_ref(DocumentContext& context, const Json& reference) {
  auto target = resolve_ref(context, reference, false);
  if (!target) return target;
  if (auto chain = reference_chain(**target)) return std::unexpected(std::move(*chain));
  return target;
}

void pop_location(DocumentContext& context) {
  if (context.location_stack.empty()) return;
  context.base_location = std::move(context.location_stack.back());
  context.location_stack.pop_back();
}

SpecError invalid_json_file_error(std::string path, std::string fragment) {
  return SpecError::file_ref(std::move(fragment), std::move(path), "Invalid JSON in referenced file");
}

void add_build_issue(DocumentContext& context, HttpMethod method, std::string_view template_text, IssuePlace place,
                     SpecError error) {
  context.build_issues.push_back(
      {.path = std::string(template_text), .place = std::move(place), .error = std::move(error), .method = method});
}

void append_build_issues(DocumentContext& context, HttpMethod method, std::string_view template_text,
                         std::vector<PlacedError>&& errors) {
  for (PlacedError& error : errors)
    add_build_issue(context, method, template_text, std::move(error.place), std::move(error.error));
  // Each element has been moved from, so the list is emptied rather than left with hollow errors.
  errors.clear();
}

}  // namespace varnitel
