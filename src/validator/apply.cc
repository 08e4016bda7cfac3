// Output texts of absolute locations and the common apply of keywords.

#include "validator/apply.h"

#include <string>  // std::string

namespace varnitel {

// With base text "a:b#c" and location "/type" the result is "a:b#/type". A base without "#" is
// taken whole, because find then gives npos.
Location format_absolute_location(const Location& location, const std::optional<AbsoluteUri>& base) {
  if (!base) return location;
  std::string_view text = (*base)->text();
  std::string out(text.substr(0, text.find('#')));
  out += '#';
  out += location.text();
  return Location(out);
}

// Descriptions keep the order of the errors, and an invalid result from here has at least one.
ApplyResult apply_from_errors(ErrorList errors) {
  if (errors.empty()) return ApplyResult::valid_result();
  std::vector<ErrorDescription> descriptions;
  descriptions.reserve(errors.size());
  for (const ErrorPtr& error : errors) descriptions.push_back(describe_error(*error));
  return ApplyResult::invalid_result(std::move(descriptions));
}

}  // namespace varnitel
