#pragma once
// What every plugin, hook and wrapper method does before its body: bind,
// check `self`, take a shared borrow of `self`.

#include "binding/args.h"
#include "binding/borrow.h"
#include "binding/objects.h"

namespace varnitel::binding {

/// Checks that `self` is an instance of `id` (refused naming `class_name`)
/// and takes a shared borrow of its flag.
template <class Object>
Result<SharedBorrow> borrow_self(PyObject* self, ClassId id, const char* class_name) {
  auto is_instance = is_instance_of(self, id);
  if (!is_instance) return std::unexpected(std::move(is_instance.error()));
  if (!*is_instance) return std::unexpected(not_instance(self, class_name));
  return SharedBorrow::take(reinterpret_cast<Object*>(self)->borrow);
}

/// Casts a method implementation for a method table.
template <class F>
PyCFunction method_cast(F function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

/// Sets StopIteration carrying `value` (wrapped so that a tuple or an
/// exception stays one value).
void raise_stop_iteration(PyObject* value);

/// Imports `module` and reads its attribute `attribute`.
Result<Ref> import_attr(const char* module, const char* attribute);

/// The list at `hooks["response"]`, or a new list when the lookup fails;
/// TypeError `not_list` for a value that is no list.
Result<Ref> response_hook_list(PyObject* hooks, const char* not_list);

/// Puts `hook` first in `list` and stores the list at `hooks["response"]`.
Result<void> install_response_hook(PyObject* hooks, PyObject* list, PyObject* hook);

}  // namespace varnitel::binding
