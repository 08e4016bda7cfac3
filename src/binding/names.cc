#include "binding/names.h"

namespace varnitel::binding {

PyObject* intern_once(std::atomic<PyObject*>& cell, const char* text) {
  PyObject* created = PyUnicode_InternFromString(text);
  if (created == nullptr) return nullptr;
  PyObject* expected = nullptr;
  if (cell.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) return created;
  Py_DECREF(created);  // another thread published the same text first
  return expected;
}

}  // namespace varnitel::binding
