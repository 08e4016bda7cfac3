/*
 * Gives tests short ways to build inputs and compare results. json and build take text to a Json
 * value and to an OperationsMap, the dump overloads and dump_issues flatten errors into strings,
 * and find_operation picks one operation out of a built map. The functions are inline because
 * several test sources include this header.
 */
#pragma once
// Test-only helpers: JSON from text, a compact dump of build errors, and a
// map built from a document text.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/reader.h"
#include "openapi/build.h"
#include "openapi/spec_error.h"

namespace varnitel::testing {

inline Json json(std::string_view text) {
  auto value = parse_json(text);
  if (!value) {
    // Records the failure without stopping the test, so the caller carries on with a default Json.
    ADD_FAILURE() << "bad test JSON: " << value.error().to_string() << "\n" << text;
    return Json();
  }
  return std::move(*value);
}

/// "MissingKeyword name", "WrongType responses 64", "FileRef Can't open file
/// /x/defs.json #/Pet", "Hydration 1 #/x", ...
inline std::string dump(const SpecError& e) {
  // Indexed by the numeric value of the kind, so the order must follow SpecErrorKind; a kind added
  // or moved there without the same change here gives a wrong name or reads past the end.
  static constexpr const char* kNames[] = {
      "MissingKeyword", "WrongType", "InvalidKeyword", "UnresolvedPointer", "RefNotString", "UnsupportedRef",
      "FileRef", "StatusKeyLength", "StatusKeyCharacter", "SchemaCompile", "Hydration", "TooManyOperations",
      "NotMediaType", "DuplicateMediaType", "RefChain", "NotMethod", "RouteTaken", "UnclosedBrace",
      "UnreadVersion", "UnreadDialect", "NoLeadingSlash", "RepeatedParameter"};
  std::string out = kNames[static_cast<int>(e.kind)];
  auto add = [&](std::string_view part) {
    // The separator is written even before a blank part: the status key " 20" dumps as the kind
    // name and two spaces.
    out.push_back(' ');
    out.append(part);
  };
  switch (e.kind) {
    case SpecErrorKind::MissingKeyword:
      add(e.keyword);
      break;
    case SpecErrorKind::WrongType:
      add(e.keyword);
      add(std::to_string(e.expected));
      break;
    case SpecErrorKind::InvalidKeyword:
      add(e.keyword);
      add(e.message);
      break;
    case SpecErrorKind::FileRef:
      add(e.message);
      add(e.path);
      add("#");
      // Joined to the "#" with no space, giving "#/Pet".
      out.append(e.fragment);
      break;
    case SpecErrorKind::StatusKeyLength:
    case SpecErrorKind::NotMethod:
    case SpecErrorKind::UnclosedBrace:
    case SpecErrorKind::NoLeadingSlash:
    case SpecErrorKind::RepeatedParameter:
      // These kinds print their name alone.
      break;
    case SpecErrorKind::Hydration:
      add(std::to_string(static_cast<int>(e.hydration.kind)));
      add(e.hydration.reference);
      break;
    default:
      add(e.message);
      break;
  }
  return out;
}

/// "GET /pets: MissingKeyword name"; "/pets: ..." for the path item's own.
inline std::string dump(const BuildIssue& issue) {
  // Empty for an issue of the path item itself, whose line then starts with the path and no
  // leading space.
  std::string out(method_name(issue.method));
  if (!out.empty()) out.push_back(' ');
  out += issue.path;
  out += ": ";
  out += dump(issue.error);
  return out;
}

inline std::vector<std::string> dump_issues(const OperationsMap& map) {
  std::vector<std::string> out;
  for (const BuildIssue& issue : map.build_issues) out.push_back(dump(issue));
  return out;
}

inline OperationsMap build(std::string_view document, std::optional<std::string_view> base_path = std::nullopt) {
  return build_coverage_map(json(document), base_path, DocumentOrigin::dict());
}

/// The operation of the template text and method, or nullptr.
inline const Operation* find_operation(const OperationsMap& map, std::string_view text, HttpMethod method) {
  auto index = find_path_entry(map.paths, text);
  if (!index) return nullptr;
  // Points into map, so the map must outlive the result; do not pass a temporary.
  return find_operation_slot(map.paths[*index].item, method);
}

}  // namespace varnitel::testing
