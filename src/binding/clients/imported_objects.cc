/*
 * Finds a class, or a member of it, through sys.modules and publishes it in the caller's cell,
 * which takes over the new reference.
 */
#include "binding/clients/imported_objects.h"

#include "binding/ref.h"

namespace varnitel::binding {

PyObject* find_imported_object(std::atomic<PyObject*>& cell, PyObject* module_name, PyObject* class_name,
                               PyObject* member_name) {
  PyObject* found = nullptr;
  if (module_name == nullptr || class_name == nullptr ||
      PyDict_GetItemRef(PyImport_GetModuleDict(), module_name, &found) <= 0) {
    PyErr_Clear();
    return nullptr;
  }
  Ref module = Ref::steal(found);
  Ref object = Ref::steal(PyObject_GetAttr(module.get(), class_name));
  if (object && member_name != nullptr) object = Ref::steal(PyObject_GetAttr(object.get(), member_name));
  if (!object) {
    PyErr_Clear();
    return nullptr;
  }
  PyObject* expected = nullptr;
  // Only the winning thread's release() hands its reference to the cell; a loser drops its own and
  // returns the stored pointer.
  if (cell.compare_exchange_strong(expected, object.get(), std::memory_order_acq_rel)) return object.release();
  return expected;  // another thread published it first
}

}  // namespace varnitel::binding
