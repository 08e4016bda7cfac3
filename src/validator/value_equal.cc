// INTERIM: numbers compared by their doubles.

#include "validator/value_equal.h"

#include "json/number.h"

namespace varnitel {

// Two spellings of one value, such as 1 and 1.0, are equal because their doubles are. A text that
// gives no double equals nothing, not even itself.
bool numbers_equal(std::string_view left, std::string_view right) {
  auto a = parse_number_as_double(left), b = parse_number_as_double(right);
  return a && b && *a == *b;
}

// Kinds are compared first, so each case may use the accessors of its kind on both sides. Arrays
// and objects recurse once per nesting level.
bool json_equal(const Json& a, const Json& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JsonKind::Null: return true;
    case JsonKind::Boolean: return a.as_bool() == b.as_bool();
    case JsonKind::Number: return numbers_equal(a.number_text(), b.number_text());
    case JsonKind::String: return a.str() == b.str();
    case JsonKind::Array: {
      // Equal sizes keep the index into `b` in range.
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!json_equal(a.items()[i], b.items()[i])) return false;
      return true;
    }
    case JsonKind::Object: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (a.members()[i].name() != b.members()[i].name() || !json_equal(a.members()[i].value, b.members()[i].value))
          return false;
      return true;
    }
  }
  return false;
}

}  // namespace varnitel
