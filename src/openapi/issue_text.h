#pragma once
// Build issues in words, for the user who wrote the description.

#include <string>  // std::string

#include "openapi/spec_error.h"

namespace varnitel {

/// The method, the template, what the issue left out of the map and why:
///   POST /pets: request body "application/json" is left out of the map:
///   $ref "pet.json" names another document; schema references are followed
///   only inside the description
/// An issue of the path item itself has the template alone:
///   /pets: the path item's "$ref" is left out of the map: $ref pointer
///   "#/x-pets" names nothing in the description
/// Texts from the document are quoted as JSON strings, so nothing in them
/// can break the line.
std::string build_issue_text(const BuildIssue& issue);

}  // namespace varnitel
