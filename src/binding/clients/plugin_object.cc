// What the plugins and response hooks share: construction from a map,
// the reference they keep, and the monotonic clock the wrappers time with.

#include <string>  // std::string

#include "binding/args.h"
#include "binding/entry.h"
#include "binding/objects.h"

namespace varnitel::binding {

// Takes `coverage` unchecked, unlike plugin_new, which refuses anything but a CoverageMap.
Result<Ref> new_plugin_object(ClassId id, PyObject* coverage) {
  auto type = class_type_or_panic(id);
  if (!type) return std::unexpected(std::move(type.error()));
  Ref object = Ref::steal((*type)->tp_alloc(*type, 0));
  if (!object) return python_error();
  auto* plugin = reinterpret_cast<PluginObject*>(object.get());
  plugin->coverage = Ref::borrow(coverage).release();
  // tp_alloc only zeroes the memory, so the C++ flag is constructed in place before anyone can
  // borrow the object.
  new (&plugin->borrow) BorrowFlag(0);
  return object;
}

// sizeof("builtins") is 9, its terminating NUL counting for the dot, so the name is right only
// while tp_name starts with "builtins.".
PyObject* plugin_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return entry([&]() -> Result<Ref> {
    // "RequestsPlugin.__new__()" from "builtins.RequestsPlugin"
    std::string full_name = std::string(type->tp_name + sizeof("builtins")) + ".__new__()";
    static constexpr const char* kParams[] = {"coverage"};
    Signature signature{full_name.c_str(), kParams, 1, {}, 0, false};
    PyObject* slots[1];
    VARNITEL_TRY(bind_tuple(signature, args, kwargs, slots));
    auto is_map = is_instance_of(slots[0], ClassId::CoverageMap);
    if (!is_map) return std::unexpected(std::move(is_map.error()));
    if (!*is_map) return std::unexpected(for_argument(not_instance(slots[0], "CoverageMap"), "coverage"));
    Ref object = Ref::steal(type->tp_alloc(type, 0));
    if (!object) return python_error();
    auto* plugin = reinterpret_cast<PluginObject*>(object.get());
    plugin->coverage = Ref::borrow(slots[0]).release();
    new (&plugin->borrow) BorrowFlag(0);
    return object;
  });
}

int plugin_traverse(PyObject* self, visitproc visit, void* arg) {
  // Each instance of a heap type owns a reference to its type, so the collector must see it too.
  Py_VISIT(Py_TYPE(self));
  Py_VISIT(reinterpret_cast<PluginObject*>(self)->coverage);
  return 0;
}

// Py_CLEAR nulls the field before dropping the reference, so plugin_dealloc can call this again
// after the collector has.
int plugin_clear(PyObject* self) {
  Py_CLEAR(reinterpret_cast<PluginObject*>(self)->coverage);
  return 0;
}

void plugin_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  // Untracked first, so that a collection set off by the clearing does not traverse a
  // half-destroyed object; the type goes last because tp_free is read from it.
  PyObject_GC_UnTrack(self);
  plugin_clear(self);
  type->tp_free(self);
  Py_DECREF(type);
}

timespec monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

// Gives 0 when `end` is not after `start`. Otherwise borrows a second if needed: 1 s 900000000 ns
// to 3 s 100000000 ns is 2 and -800000000, then 1 and 200000000, so 1.2.
float elapsed_seconds(const timespec& start, const timespec& end) {
  if (end.tv_sec < start.tv_sec || (end.tv_sec == start.tv_sec && end.tv_nsec <= start.tv_nsec)) return 0.0f;
  long long seconds = end.tv_sec - start.tv_sec;
  long long nanos = end.tv_nsec - start.tv_nsec;
  if (nanos < 0) {
    seconds -= 1;
    nanos += 1000000000;
  }
  return static_cast<float>(seconds) + static_cast<float>(nanos) / 1e9f;
}

}  // namespace varnitel::binding
