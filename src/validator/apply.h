#pragma once
// Structured output of the apply operation: a tree of output units, one per
// evaluated keyword or subschema, with error descriptions or annotations.

#include <optional>  // std::optional
#include <vector>    // std::vector

#include "json/value.h"
#include "validator/absolute_uri.h"
#include "validator/error/error.h"
#include "validator/location.h"

namespace varnitel {

struct OutputUnit {
  std::vector<ErrorDescription> errors;
  std::vector<OutputUnit> children;
  Location keyword_location;           // through references
  Location absolute_keyword_location;  // the text form (format_absolute_location)
  Location instance_location;
  std::optional<AbsoluteUri> absolute_uri;
  std::optional<Json> annotations;          // valid units
  std::optional<Json> dropped_annotations;  // invalid units
  bool valid = true;
};

struct ApplyResult {
  bool valid = true;
  std::vector<ErrorDescription> errors;  // invalid only
  std::vector<OutputUnit> children;
  /// Valid: the annotations; invalid: the dropped annotations.
  std::optional<Json> annotations;

  static ApplyResult valid_result() { return {}; }
  static ApplyResult invalid_result(std::vector<ErrorDescription> errors) {
    ApplyResult result;
    result.valid = false;
    result.errors = std::move(errors);
    return result;
  }
};

/// The output text of an absolute keyword location: without a base the
/// location itself; with one, the base up to its fragment, "#" and the
/// location unencoded.
Location format_absolute_location(const Location& location, const std::optional<AbsoluteUri>& base);

/// Describes every error (the common apply of keyword validators): valid
/// without children when there is none.
ApplyResult apply_from_errors(ErrorList errors);

}  // namespace varnitel
