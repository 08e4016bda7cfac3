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

namespace {

// `also`, another warning the call's filters raised, as a note of
// `raised`, the first: "CoverageWarning: <text>".
void add_note(PyObject* raised, PyObject* also) {
  Ref type_name = Ref::steal(PyType_GetName(Py_TYPE(also)));
  Ref text = type_name ? Ref::steal(PyUnicode_FromFormat("%U: %S", type_name.get(), also)) : Ref();
  Ref added = text ? Ref::steal(PyObject_CallMethod(raised, "add_note", "O", text.get())) : Ref();
  if (!added) PyErr_Clear();  // the first is raised all the same
}

}  // namespace

Result<void> say_pending_warnings(PyObject* map) {
  Ref keep = Ref::borrow(map);
  std::vector<std::string> pending;
  {
    auto borrow = ExclusiveBorrow::take(as_coverage_map(map)->borrow);
    if (!borrow) return {};
    pending = take_warnings(as_coverage_map(map)->state);
  }
  // Every one is said here: the call that found them is the one whose
  // test they concern, so one a filter raises holds the others it raises
  // as notes, and none waits to be raised by a later call (the next
  // test's request). What is no `Exception` (KeyboardInterrupt) ends it.
  Ref raised;
  for (const std::string& text : pending) {
    if (warn(text)) continue;
    Ref now = Ref::steal(PyErr_GetRaisedException());
    if (!raised) {
      raised = std::move(now);
    } else if (PyErr_GivenExceptionMatches(now.get(), PyExc_Exception)) {
      add_note(raised.get(), now.get());
    } else {
      PyException_SetContext(now.get(), raised.release());
      raised = std::move(now);
    }
    if (!PyErr_GivenExceptionMatches(raised.get(), PyExc_Exception)) break;
  }
  if (!raised) return {};
  PyErr_SetRaisedException(raised.release());
  return std::unexpected(Error{Error::Kind::Warning, {}});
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
