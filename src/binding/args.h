#pragma once
// The argument binder: positional and keyword arguments against one
// description, with the interpreter's own wording for every refusal
// ("CoverageMap.record() missing 1 required positional argument:
// 'response'"). Binding only places borrowed objects in slots; converting
// them is the method's next step, after it has taken its borrow.

#include <cstddef>  // std::size_t
#include <span>     // std::span

#include "binding/compat.h"
#include "binding/error.h"

namespace varnitel::binding {

struct Signature {
  const char* full_name;                     // "CoverageMap.record()"
  std::span<const char* const> positional;   // positional-or-keyword, in order
  std::size_t required_positional = 0;       // the leading ones
  std::span<const char* const> keyword_only;
  std::size_t required_keyword_mask = 0;     // bit i: keyword_only[i] is required
  bool collect_keywords = false;             // unknown keywords are ignored, not refused

  constexpr std::size_t slot_count() const noexcept { return positional.size() + keyword_only.size(); }
};

/// The most slots any description has.
inline constexpr std::size_t kMaxSlots = 8;

/// Binds a fast call (positional array, then the values of `kwnames`).
/// `slots` gets `signature.slot_count()` borrowed objects, nullptr where empty.
Result<void> bind_fast(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       PyObject** slots);

/// Binds a call with an argument tuple and an optional keyword dict.
Result<void> bind_tuple(const Signature& signature, PyObject* args, PyObject* kwargs, PyObject** slots);

}  // namespace varnitel::binding
