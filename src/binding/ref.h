#pragma once
// Owned Python references. `Ref` holds one strong reference and drops it on
// destruction; `release()` hands it on where ownership passes (a return to
// the interpreter, a stolen argument), so every path out of a function
// balances its references without a cleanup label.

#include "binding/compat.h"

#include <utility>  // std::exchange

namespace varnitel::binding {

class Ref {
 public:
  Ref() noexcept = default;
  Ref(const Ref&) = delete;  // copies would hide a second decrement
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      Py_XDECREF(object_);
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~Ref() { Py_XDECREF(object_); }

  /// Takes over a new reference (nullptr stays empty).
  static Ref steal(PyObject* object) noexcept { return Ref(object); }
  /// Adds a reference to a borrowed object.
  static Ref borrow(PyObject* object) noexcept {
    Py_XINCREF(object);
    return Ref(object);
  }

  PyObject* get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  /// Gives up ownership: the caller now holds the reference.
  [[nodiscard]] PyObject* release() noexcept { return std::exchange(object_, nullptr); }

 private:
  explicit Ref(PyObject* object) noexcept : object_(object) {}
  PyObject* object_ = nullptr;
};

}  // namespace varnitel::binding
