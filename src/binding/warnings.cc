// `CoverageWarning`s: the recorder keeps what it found as texts, and the
// binding says them after the call that found them has given the map back.

#include "binding/warnings.h"

#include <string>   // std::string
#include <utility>  // std::move
#include <vector>   // std::vector

#include "binding/borrow.h"
#include "binding/coverage_map.h"
#include "binding/entry.h"
#include "binding/ref.h"
#include "binding/types.h"
#include "openapi/reports/text_table.h"
#include "support/bounded_text.h"

namespace varnitel::binding {

Result<void> warn(std::string_view message) {
  PyObject* category = coverage_warning_class();
  if (category == nullptr) return python_error();
  // Warnings name paths, parameters and values from the description and the
  // traffic, and end up on a terminal: a control sequence there is shown,
  // never obeyed, and an ill-formed byte cannot make the text fail to decode.
  // Their texts come bounded; what quotes another's text (an exception's)
  // is bounded here, as the warning registry keeps every text said.
  std::string text = reports::escape_controls(bounded_message(std::string(message)));
  if (PyErr_WarnEx(category, text.c_str(), 1) < 0) return std::unexpected(Error{Error::Kind::Warning, {}});
  return {};
}

Result<void> say_pending_warnings(PyObject* map) {
  Ref keep = Ref::borrow(map);
  std::vector<std::string> pending;
  {
    auto borrow = ExclusiveBorrow::take(as_coverage_map(map)->borrow);
    if (!borrow) return {};
    pending = take_warnings(as_coverage_map(map)->state);
  }
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (warn(pending[i])) continue;
    // The rest wait in front of anything found meanwhile.
    auto borrow = ExclusiveBorrow::take(as_coverage_map(map)->borrow);
    if (borrow) {
      std::vector<std::string>& waiting = as_coverage_map(map)->state.operations.warnings;
      waiting.insert(waiting.begin(), std::make_move_iterator(pending.begin() + i + 1),
                     std::make_move_iterator(pending.end()));
    }
    return std::unexpected(Error{Error::Kind::Warning, {}});
  }
  return {};
}

PyObject* then_say_pending_warnings(PyObject* map, PyObject* result) noexcept {
  if (result == nullptr) return nullptr;
  PyObject* said = entry([&]() -> Result<Ref> {
    VARNITEL_TRY(say_pending_warnings(map));
    return none();
  });
  if (said == nullptr) {
    Py_DECREF(result);
    return nullptr;
  }
  Py_DECREF(said);
  return result;
}

}  // namespace varnitel::binding
