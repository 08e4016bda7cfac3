#pragma once
// Interned attribute and key names, created once per process on first use:
// `name<"headers">()` is a borrowed `str` (nullptr with the error set when
// the interpreter cannot create it).

#include <algorithm>  // std::copy_n
#include <atomic>     // std::atomic
#include <cstddef>    // std::size_t

#include "binding/compat.h"

namespace varnitel::binding {

template <std::size_t N>
struct Literal {
  char text[N];
  constexpr Literal(const char (&source)[N]) { std::copy_n(source, N, text); }
};

PyObject* intern_once(std::atomic<PyObject*>& cell, const char* text);

template <Literal L>
PyObject* name() {
  static std::atomic<PyObject*> cell{nullptr};
  if (PyObject* existing = cell.load(std::memory_order_acquire)) return existing;
  return intern_once(cell, L.text);
}

}  // namespace varnitel::binding
