#include "binding/types.h"

namespace varnitel::binding {
namespace {

// Stores a freshly created object in a process-wide cell; when another
// thread got there first, its object wins and ours is dropped.
PyObject* publish(std::atomic<PyObject*>& cell, PyObject* created) {
  PyObject* expected = nullptr;
  if (cell.compare_exchange_strong(expected, created)) return created;
  Py_DECREF(created);
  return expected;
}

constexpr const char kCoverageMapDoc[] =
    "Tracks API test coverage against an `OpenAPI` specification.\n"
    "\n"
    "The main entry point for `Varnitel`. Load your `OpenAPI` spec, record HTTP\n"
    "traffic, and generate coverage reports.\n"
    "\n"
    "Example:\n"
    "```python\n"
    ">>> import varnitel\n"
    ">>> import requests\n"
    ">>> coverage = varnitel.CoverageMap.from_path(\"openapi.json\")\n"
    ">>> session = requests.Session()\n"
    ">>> coverage.requests.track_session(session)\n"
    ">>> session.get(\"https://api.example.com/users\")\n"
    ">>> coverage.save_report(output_file=\"coverage.html\")\n"
    "```";

struct CoverageMapObject {
  PyObject_HEAD
  std::atomic<intptr_t> borrow;
};

void coverage_map_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

PyType_Slot coverage_map_slots[] = {
    {Py_tp_doc, const_cast<char*>(kCoverageMapDoc)},
    {Py_tp_dealloc, reinterpret_cast<void*>(coverage_map_dealloc)},
    {0, nullptr},
};

PyType_Spec coverage_map_spec = {
    "builtins.CoverageMap",
    sizeof(CoverageMapObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    coverage_map_slots,
};

std::atomic<PyObject*> coverage_map_cell{nullptr};
std::atomic<PyObject*> panic_cell{nullptr};

constexpr const char kPanicDoc[] =
    "Raised when native code called from Python fails an internal check.\n"
    "\n"
    "Like SystemExit, it derives from BaseException, so that it typically\n"
    "propagates all the way up and ends the interpreter instead of being\n"
    "caught by handlers of Exception.";

}  // namespace

PyTypeObject* coverage_map_type() {
  if (PyObject* existing = coverage_map_cell.load(std::memory_order_acquire))
    return reinterpret_cast<PyTypeObject*>(existing);
  PyObject* created = PyType_FromSpec(&coverage_map_spec);
  if (created == nullptr) return nullptr;
  return reinterpret_cast<PyTypeObject*>(publish(coverage_map_cell, created));
}

void raise_panic(const char* message) {
  PyObject* type = panic_cell.load(std::memory_order_acquire);
  if (type == nullptr) {
    PyObject* created = PyErr_NewExceptionWithDoc("varnitel_community.PanicException", kPanicDoc,
                                                  PyExc_BaseException, nullptr);
    if (created == nullptr) return;  // that failure is already set
    type = publish(panic_cell, created);
  }
  PyErr_SetString(type, message && *message ? message : "native code failed an internal check");
}

}  // namespace varnitel::binding
