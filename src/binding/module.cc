// The module `varnitel_community`: multi-phase initialisation with one
// execution slot, which creates the `CoverageMap` class and the
// `CoverageWarning` class and lists them in `__all__`. Every other class is
// created on first use.

#include <string>  // std::string

#include "binding/compat.h"
#include "binding/error.h"
#include "binding/types.h"

namespace varnitel::binding {
namespace {

int module_exec(PyObject* module) {
  if (!PyModule_Check(module)) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of '%s'", Py_TYPE(module)->tp_name,
                 "module");
    return -1;
  }
  PyTypeObject* coverage_map = class_type(ClassId::CoverageMap);
  if (coverage_map == nullptr) return -1;

  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (all == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    all = PyList_New(0);
    if (all == nullptr) return -1;
    if (PyObject_SetAttrString(module, "__all__", all) < 0) {
      Py_DECREF(all);
      return -1;
    }
  } else if (!PyList_Check(all)) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of '%s'", Py_TYPE(all)->tp_name, "list");
    Py_DECREF(all);
    return -1;
  }
  PyObject* warning = coverage_warning_class();
  if (warning == nullptr) {
    Py_DECREF(all);
    return -1;
  }
  for (const char* exported : {"CoverageMap", "CoverageWarning"}) {
    PyObject* name = PyUnicode_FromString(exported);
    if (name == nullptr || PyList_Append(all, name) < 0) {
      Py_XDECREF(name);
      Py_DECREF(all);
      std::string message = "could not append __name__ to __all__: " + describe_python_error();
      raise_panic(message.c_str());
      return -1;
    }
    Py_DECREF(name);
  }
  Py_DECREF(all);
  if (PyModule_AddObjectRef(module, "CoverageWarning", warning) < 0) return -1;
  return PyModule_AddObjectRef(module, "CoverageMap", reinterpret_cast<PyObject*>(coverage_map));
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
#if VARNITEL_HAS_MOD_GIL
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
#if VARNITEL_HAS_MOD_MULTIPLE_INTERPRETERS
    // The classes live in process-wide cells that one interpreter owns.
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "varnitel_community",  // m_name
    "",                    // m_doc
    0,                     // m_size: no module state
    nullptr,               // m_methods
    module_slots,
    nullptr,  // m_traverse
    nullptr,  // m_clear
    nullptr,  // m_free
};

}  // namespace
}  // namespace varnitel::binding

PyMODINIT_FUNC PyInit_varnitel_community(void) {
  return PyModuleDef_Init(&varnitel::binding::module_def);
}
