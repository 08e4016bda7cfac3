#pragma once
// Every interpreter-version check of the binding lives here.
//
// The module is written for the free-threaded interpreter: it declares that
// it needs no GIL, iterates shared lists and dicts inside per-object critical
// sections and uses the reference-returning getters. On interpreters older
// than 3.13 (the machine's python3 among them) those declarations do not
// exist; the fallbacks below keep the same code correct under the GIL.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#if PY_VERSION_HEX < 0x030B0000
#error "varnitel_community needs Python 3.11 or newer"
#endif

// Py_mod_gil: the declaration that the module does not need the GIL (3.13+).
#if defined(Py_mod_gil)
#define VARNITEL_HAS_MOD_GIL 1
#else
#define VARNITEL_HAS_MOD_GIL 0
#endif

// Per-object critical sections (3.13+; no-ops on builds with the GIL).
#if !defined(Py_BEGIN_CRITICAL_SECTION)
#define Py_BEGIN_CRITICAL_SECTION(op) {
#define Py_END_CRITICAL_SECTION() }
#endif

#if PY_VERSION_HEX < 0x030D0000
// Reference-returning getters (3.13+).
static inline PyObject* PyList_GetItemRef(PyObject* list, Py_ssize_t index) {
  PyObject* item = PyList_GetItem(list, index);
  Py_XINCREF(item);
  return item;
}

static inline int PyDict_GetItemRef(PyObject* dict, PyObject* key, PyObject** result) {
  PyObject* item = PyDict_GetItemWithError(dict, key);
  if (item == nullptr) {
    *result = nullptr;
    return PyErr_Occurred() ? -1 : 0;
  }
  *result = Py_NewRef(item);
  return 1;
}

static inline int PyDict_GetItemStringRef(PyObject* dict, const char* key, PyObject** result) {
  PyObject* name = PyUnicode_FromString(key);
  if (name == nullptr) {
    *result = nullptr;
    return -1;
  }
  int found = PyDict_GetItemRef(dict, name, result);
  Py_DECREF(name);
  return found;
}
#endif

// Py_mod_multiple_interpreters (3.12+). The classes live in process-wide
// cells, so the module must not be loaded into a second interpreter.
#if defined(Py_mod_multiple_interpreters)
#define VARNITEL_HAS_MOD_MULTIPLE_INTERPRETERS 1
#else
#define VARNITEL_HAS_MOD_MULTIPLE_INTERPRETERS 0
#endif

#if PY_VERSION_HEX < 0x030C0000
// The raised exception as one object (3.12+).
static inline PyObject* PyErr_GetRaisedException(void) {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) return nullptr;
  PyErr_NormalizeException(&type, &value, &traceback);
  if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return value;
}

static inline void PyErr_SetRaisedException(PyObject* exc) {
  if (exc == nullptr) {
    PyErr_Clear();
    return;
  }
  PyObject* type = Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(exc)));
  PyObject* traceback = PyException_GetTraceback(exc);
  PyErr_Restore(type, exc, traceback);
}
#endif

#if PY_VERSION_HEX < 0x030D0000
// `dict.setdefault` returning a strong reference (3.13+).
static inline int PyDict_SetDefaultRef(PyObject* dict, PyObject* key, PyObject* value, PyObject** result) {
  PyObject* kept = PyDict_SetDefault(dict, key, value);
  *result = Py_XNewRef(kept);
  return kept == nullptr ? -1 : kept == value ? 0 : 1;
}

// Attribute lookup that tells "missing" (0) from failure (-1) (3.13+).
static inline int PyObject_GetOptionalAttr(PyObject* obj, PyObject* name, PyObject** result) {
  *result = PyObject_GetAttr(obj, name);
  if (*result != nullptr) return 1;
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
  PyErr_Clear();
  return 0;
}
#endif

// The context object the running thread, task or greenlet runs in (3.7+:
// the thread state's `context`, which `Context.run`, asyncio's tasks and
// greenlet switches set); nullptr before any context variable was read.
static inline PyObject* varnitel_current_context(void) { return PyThreadState_Get()->context; }
