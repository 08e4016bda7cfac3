#pragma once
// The frame of every entry point: the body returns a `Result<Ref>`; an error
// becomes the raised exception, and a C++ exception never crosses into the
// interpreter: an internal invariant failure becomes the panic exception,
// memory exhaustion MemoryError. Guards the body holds (borrows, references)
// are released by unwinding before the exception is raised.

#include <exception>  // std::exception
#include <new>        // std::bad_alloc

#include "binding/compat.h"
#include "binding/error.h"
#include "binding/ref.h"
#include "binding/types.h"
#include "support/panic.h"

namespace varnitel::binding {

template <class Body>
PyObject* entry(Body&& body) noexcept {
  try {
    Result<Ref> result = body();
    if (result) return result->release();
    raise(result.error());
  } catch (const InternalError& error) {
    raise_panic(error.what());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    raise_panic(error.what());
  } catch (...) {
    raise_panic(nullptr);
  }
  return nullptr;
}

/// None, for methods that return nothing.
inline Ref none() { return Ref::borrow(Py_None); }

}  // namespace varnitel::binding
