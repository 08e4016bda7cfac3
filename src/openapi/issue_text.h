#pragma once
// Build issues in words, for the user who wrote the description.

#include <string>  // std::string

#include "openapi/spec_error.h"

namespace varnitel {

/// The method, the template, what the issue left out of the map and why:
///   POST /pets: request body "application/json" is left out of the map:
///   $ref "pet.json" names another document; schema references are followed
///   only inside the description
/// Texts from the document are quoted as JSON strings, so nothing in them
/// can break the line.
std::string build_issue_text(const BuildIssue& issue);

}  // namespace varnitel
