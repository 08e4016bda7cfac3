#pragma once
// Objects a client library defines, found among the modules already
// imported. The library's objects were made by the library, so while its
// module is not imported an object cannot be one of them, and nothing is
// imported here.

#include <atomic>  // std::atomic

#include "binding/compat.h"
#include "binding/names.h"

namespace varnitel::binding {

/// `module.cls`, or `module.cls.member` where `member_name` is given,
/// published in `cell` once found; nullptr, with no error left set, while
/// the module is not imported or holds no such object.
PyObject* find_imported_object(std::atomic<PyObject*>& cell, PyObject* module_name, PyObject* class_name,
                               PyObject* member_name);

/// `find_imported_object`, kept once found.
template <Literal Module, Literal Class, Literal Member = "">
PyObject* imported_object() {
  static std::atomic<PyObject*> cell{nullptr};
  PyObject* object = cell.load(std::memory_order_acquire);
  if (object != nullptr) return object;
  PyObject* member = nullptr;
  if constexpr (sizeof(Member.text) > 1) {
    member = name<Member>();
    if (member == nullptr) {
      PyErr_Clear();
      return nullptr;
    }
  }
  return find_imported_object(cell, name<Module>(), name<Class>(), member);
}

/// Whether the object's type is exactly `module.cls`.
template <Literal Module, Literal Class>
bool is_imported_class(PyObject* object) {
  PyObject* cls = imported_object<Module, Class>();
  return cls != nullptr && reinterpret_cast<PyObject*>(Py_TYPE(object)) == cls;
}

}  // namespace varnitel::binding
