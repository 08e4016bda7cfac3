#include "binding/clients/plugin_support.h"

#include "binding/names.h"

namespace varnitel::binding {

void raise_stop_iteration(PyObject* value) {
  Ref stop = Ref::steal(PyObject_CallOneArg(PyExc_StopIteration, value));
  if (stop) PyErr_SetObject(PyExc_StopIteration, stop.get());
}

Result<Ref> import_attr(const char* module, const char* attribute) {
  Ref imported = Ref::steal(PyImport_ImportModule(module));
  if (!imported) return python_error();
  Ref value = Ref::steal(PyObject_GetAttrString(imported.get(), attribute));
  if (!value) return python_error();
  return value;
}

Result<Ref> response_hook_list(PyObject* hooks, const char* not_list) {
  PyObject* key = name<"response">();
  if (key == nullptr) return python_error();
  Ref list = Ref::steal(PyObject_GetItem(hooks, key));
  if (!list) {
    PyErr_Clear();  // missing or unreadable: start a new list
    list = Ref::steal(PyList_New(0));
    if (!list) return python_error();
  } else if (!PyList_Check(list.get())) {
    return fail(Error::Kind::TypeError, not_list);
  }
  return list;
}

Result<void> install_response_hook(PyObject* hooks, PyObject* list, PyObject* hook) {
  PyObject* key = name<"response">();
  if (key == nullptr) return python_error();
  // First: a hook before it that raises (`raise_for_status`) would keep
  // the exchange from it, and one that returns a response sent again (a
  // retry) would hand it that response, which its own send counts, in
  // place of the one it replaced.
  if (PyList_Insert(list, 0, hook) < 0) return python_error();
  if (PyObject_SetItem(hooks, key, list) < 0) return python_error();
  return {};
}

}  // namespace varnitel::binding
