// `CoverageWarning`s: the recorder keeps what it found as texts, and the
// binding says them after the call that found them has given the map back.

#include "binding/warnings.h"

#include <atomic>   // std::atomic
#include <string>   // std::string
#include <string_view>  // std::string_view
#include <utility>  // std::move
#include <vector>   // std::vector

#include "binding/borrow.h"
#include "binding/coverage_map.h"
#include "binding/entry.h"
#include "binding/names.h"
#include "binding/ref.h"
#include "binding/types.h"
#include "openapi/reports/text_table.h"
#include "support/bounded_text.h"

namespace varnitel::binding {

namespace {

// Where installed code lives: the standard library's and the installed
// packages' folders, as a tuple `str.startswith` takes; an empty one when
// they cannot be had.
Ref find_library_folders() {
  Ref folders = Ref::steal(PyList_New(0));
  Ref sysconfig = folders ? Ref::steal(PyImport_ImportModule("sysconfig")) : Ref();
  Ref paths = sysconfig ? Ref::steal(PyObject_CallMethod(sysconfig.get(), "get_paths", nullptr)) : Ref();
  if (paths && PyDict_Check(paths.get())) {
    for (const char* key : {"stdlib", "platstdlib", "purelib", "platlib"}) {
      PyObject* found = nullptr;
      if (PyDict_GetItemStringRef(paths.get(), key, &found) < 0) break;
      Ref folder = Ref::steal(found);
      if (folder && PyUnicode_Check(folder.get()) && PyList_Append(folders.get(), folder.get()) < 0) break;
    }
  }
  Ref site = folders ? Ref::steal(PyImport_ImportModule("site")) : Ref();
  Ref more = site ? Ref::steal(PyObject_CallMethod(site.get(), "getsitepackages", nullptr)) : Ref();
  if (more && PyList_Check(more.get())) {
    Ref all = Ref::steal(PySequence_InPlaceConcat(folders.get(), more.get()));
    if (all) folders = std::move(all);
  }
  PyErr_Clear();
  Ref tuple = folders ? Ref::steal(PyList_AsTuple(folders.get())) : Ref();
  if (!tuple) {
    PyErr_Clear();
    tuple = Ref::steal(PyTuple_New(0));
  }
  return tuple;
}

// Asked once per process: a warning may be said at every exchange (one a
// filter ignores is), and the asking costs some hundred microseconds. Two
// threads racing both ask; the first to publish wins.
std::atomic<PyObject*> library_folders_cell{nullptr};

Ref library_folders() {
  if (PyObject* known = library_folders_cell.load(std::memory_order_acquire)) return Ref::borrow(known);
  Ref found = find_library_folders();
  PyObject* expected = nullptr;
  if (library_folders_cell.compare_exchange_strong(expected, found.get(), std::memory_order_acq_rel)) {
    Py_INCREF(found.get());  // the cell's, for the process's life
    return found;
  }
  return Ref::borrow(expected);
}

// Whether a frame is the tracked clients', what they run on, or this
// package's: installed code (a mocking library that wraps a client's
// `send` among it), the interpreter's frozen modules, and the clients' and
// this package's modules wherever they were imported from.
bool passed_over(PyObject* module, PyObject* filename, Ref& folders) {
  static constexpr std::string_view kLibraries[] = {
      "varnitel", "requests", "urllib3", "httpx", "httpcore", "anyio", "starlette", "fastapi", "flask",
      "werkzeug", "django"};
  Py_ssize_t size = 0;
  const char* chars = PyUnicode_Check(module) ? PyUnicode_AsUTF8AndSize(module, &size) : nullptr;
  if (chars == nullptr) {
    PyErr_Clear();
    return true;
  }
  std::string_view name(chars, static_cast<size_t>(size));
  std::string_view top = name.substr(0, name.find('.'));
  for (std::string_view library : kLibraries)
    if (top == library) return true;
  if (!PyUnicode_Check(filename)) return true;
  Py_ssize_t length = 0;
  const char* path = PyUnicode_AsUTF8AndSize(filename, &length);
  if (path == nullptr) {
    PyErr_Clear();
    return true;
  }
  // Code given as text (`python -c`, exec, a notebook's cell) is the user's.
  if (std::string_view(path, static_cast<size_t>(length)).starts_with("<frozen ")) return true;
  if (!folders) folders = library_folders();
  if (PyTuple_GET_SIZE(folders.get()) == 0) return false;
  Ref installed = Ref::steal(PyObject_CallMethod(filename, "startswith", "(O)", folders.get()));
  if (!installed) PyErr_Clear();
  return installed.get() == Py_True;
}

// Whether the filters in force (`warnings.filters`, as the interpreter
// reads them) ignore the warning: the first that matches decides, as in
// `warnings.warn_explicit`. Anything unreadable there counts as heard.
bool ignored_by_filters(PyObject* category, PyObject* message, PyObject* module, int lineno) {
  auto is_ignore = [](PyObject* action) {
    return action != nullptr && PyUnicode_Check(action) && PyUnicode_CompareWithASCIIString(action, "ignore") == 0;
  };
  // -1: it cannot be told; 1: it matches. A plain text compares whole, as
  // the interpreter's own filters do; anything else is asked to `match`.
  auto matches = [](PyObject* pattern, PyObject* text) {
    if (pattern == Py_None) return 1;
    if (PyUnicode_CheckExact(pattern)) {
      int order = PyUnicode_Compare(pattern, text);
      return order == -1 && PyErr_Occurred() ? -1 : static_cast<int>(order == 0);
    }
    PyObject* match = name<"match">();
    Ref found = match ? Ref::steal(PyObject_CallMethodOneArg(pattern, match, text)) : Ref();
    return found ? PyObject_IsTrue(found.get()) : -1;
  };
  PyObject* module_name = name<"warnings">();
  Ref warnings = module_name ? Ref::steal(PyImport_GetModule(module_name)) : Ref();
  PyObject* filters_name = name<"filters">();
  Ref filters = warnings && filters_name ? Ref::steal(PyObject_GetAttr(warnings.get(), filters_name)) : Ref();
  if (!filters || !PyList_Check(filters.get())) {
    PyErr_Clear();
    return false;
  }
  Ref items = Ref::steal(PySequence_Tuple(filters.get()));  // a filter's regex may change the list
  if (!items) {
    PyErr_Clear();
    return false;
  }
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i) {
    PyObject* item = PyTuple_GET_ITEM(items.get(), i);
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 5) return false;
    PyObject* kind = PyTuple_GET_ITEM(item, 2);
    int subclass = PyObject_IsSubclass(category, kind);
    int text = subclass == 1 ? matches(PyTuple_GET_ITEM(item, 1), message) : subclass;
    int place = text == 1 ? matches(PyTuple_GET_ITEM(item, 3), module) : text;
    if (place < 0) {
      PyErr_Clear();
      return false;
    }
    if (place == 0) continue;
    long line = PyLong_AsLong(PyTuple_GET_ITEM(item, 4));
    if (line == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return false;
    }
    if (line == 0 || line == lineno) return is_ignore(PyTuple_GET_ITEM(item, 0));
  }
  PyObject* default_name = name<"defaultaction">();
  Ref fallback = default_name ? Ref::steal(PyObject_GetAttr(warnings.get(), default_name)) : Ref();
  if (!fallback) PyErr_Clear();
  return is_ignore(fallback.get());
}

// The module name a warning said at `frame` is matched by: its globals'
// `__name__`, or "<string>" where that is no text (exec's own globals), as
// `warnings.warn` names it.
Ref module_of(PyFrameObject* frame, Ref& globals) {
  globals = Ref::steal(PyFrame_GetGlobals(frame));
  PyObject* found = nullptr;
  if (globals && PyDict_GetItemStringRef(globals.get(), "__name__", &found) < 0) PyErr_Clear();
  Ref name = Ref::steal(found);
  if (!name || !PyUnicode_Check(name.get())) name = Ref::steal(PyUnicode_FromString("<string>"));
  return name;
}

// Says `text` as `warnings.warn` does from here (the innermost frame),
// telling whether a filter ignores it; an exception already set is kept
// aside while the filters are read.
int warn_here(PyObject* category, const std::string& text, bool* ignored) {
  Ref pending = Ref::steal(PyErr_GetRaisedException());
  Ref frame = Ref::borrow(reinterpret_cast<PyObject*>(PyEval_GetFrame()));
  Ref message = Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (message) {
    Ref globals;
    Ref name = frame ? module_of(reinterpret_cast<PyFrameObject*>(frame.get()), globals)
                     : Ref::steal(PyUnicode_FromString("sys"));
    int line = frame ? PyFrame_GetLineNumber(reinterpret_cast<PyFrameObject*>(frame.get())) : 1;
    if (name) *ignored = ignored_by_filters(category, message.get(), name.get(), line);
  }
  PyErr_Clear();
  if (pending) PyErr_SetRaisedException(pending.release());
  return PyErr_WarnEx(category, text.c_str(), 1);
}

// Says `text` at the innermost frame that is no library's, as
// `warnings.warn` would with the stack level that reaches it: a warning
// then names the test's line (`c.post` runs werkzeug's `open` below it),
// and a filter naming the test's module matches. With no such frame, it is
// said at the innermost. `ignored` tells whether a filter ignored it.
int warn_at_caller(PyObject* category, const std::string& text, bool* ignored) {
  if (PyErr_Occurred()) return warn_here(category, text, ignored);
  Ref folders;
  Ref frame = Ref::borrow(reinterpret_cast<PyObject*>(PyEval_GetFrame()));
  while (frame) {
    auto* at = reinterpret_cast<PyFrameObject*>(frame.get());
    Ref globals;
    Ref name = module_of(at, globals);
    Ref code = Ref::steal(reinterpret_cast<PyObject*>(PyFrame_GetCode(at)));
    PyObject* found = nullptr;
    Ref filename = Ref::steal(PyObject_GetAttrString(code.get(), "co_filename"));
    if (!name || !filename) PyErr_Clear();
    if (globals && name && filename && !passed_over(name.get(), filename.get(), folders)) {
      if (PyDict_GetItemStringRef(globals.get(), "__warningregistry__", &found) < 0) return -1;
      Ref registry = Ref::steal(found);
      if (!registry || !PyDict_Check(registry.get())) {
        registry = Ref::steal(PyDict_New());
        if (!registry || PyDict_SetItemString(globals.get(), "__warningregistry__", registry.get()) < 0)
          return -1;
      }
      Ref message = Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
      if (!message) return -1;
      const int line = PyFrame_GetLineNumber(at);
      *ignored = ignored_by_filters(category, message.get(), name.get(), line);
      return PyErr_WarnExplicitObject(category, message.get(), filename.get(), line, name.get(), registry.get());
    }
    frame = Ref::steal(reinterpret_cast<PyObject*>(PyFrame_GetBack(at)));
  }
  return warn_here(category, text, ignored);
}

}  // namespace

namespace {

Result<void> warn(std::string_view message, bool* ignored) {
  PyObject* category = coverage_warning_class();
  if (category == nullptr) return python_error();
  // Warnings name paths, parameters and values from the description and the
  // traffic, and end up on a terminal: a control sequence there is shown,
  // never obeyed, and an ill-formed byte cannot make the text fail to decode.
  // Their texts come bounded; what quotes another's text (an exception's)
  // is bounded here, as the warning registry keeps every text said.
  std::string text = reports::escape_controls(bounded_message(std::string(message)));
  if (warn_at_caller(category, text, ignored) < 0) return std::unexpected(Error{Error::Kind::Warning, {}});
  return {};
}

}  // namespace

Result<void> warn(std::string_view message) {
  bool ignored = false;
  return warn(message, &ignored);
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
  PendingWarnings pending;
  {
    auto borrow = ExclusiveBorrow::take(as_coverage_map(map)->borrow);
    if (!borrow) return {};
    pending = take_pending_warnings(as_coverage_map(map)->state);
  }
  // Every one is said here: the call that found them is the one whose
  // test they concern, so one a filter raises holds the others it raises
  // as notes, and none waits to be raised by a later call (the next
  // test's request). What is no `Exception` (KeyboardInterrupt) ends it.
  Ref raised;
  std::vector<const WarningMark*> unheard;
  for (std::size_t i = 0; i < pending.texts.size(); ++i) {
    bool ignored = false;
    if (warn(pending.texts[i], &ignored)) {
      if (ignored) unheard.push_back(&pending.marks[i]);
      continue;
    }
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
  if (!unheard.empty()) {
    // A map busy with another call keeps its marks: those warnings stay said.
    auto borrow = ExclusiveBorrow::take(as_coverage_map(map)->borrow);
    if (borrow)
      for (const WarningMark* mark : unheard) unsay(as_coverage_map(map)->state, *mark);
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
