#pragma once
// Conversions of single Python values into C++ values and back, with the
// refusals every method shares ("'int' object is not an instance of 'str'").
// Containers and documents are converted in json_convert.h and readers.h.

#include <cstdint>      // std::uint16_t, std::uint64_t
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "binding/compat.h"
#include "binding/error.h"
#include "binding/ref.h"

namespace varnitel::binding {

/// A `str` (subclasses too) as UTF-8; lone surrogates fail with the
/// interpreter's UnicodeEncodeError.
Result<std::string> text_of(PyObject* object);
/// As `text_of`, without the copy: the UTF-8 text the `str` keeps, valid
/// while the object lives.
Result<std::string_view> text_view_of(PyObject* object);
/// As `text_of`, but lone surrogates become U+FFFD.
Result<std::string> lossy_text_of(PyObject* object);
/// Exactly a `str` (no subclass), taken as lossy text.
Result<std::string> exact_lossy_text_of(PyObject* object);
/// The UTF-8 of any `str` with lone surrogates replaced; never fails but on
/// memory exhaustion.
Result<std::string> lossy_utf8(PyObject* text);

/// isinstance(object, module.name), the class imported by name (a
/// collections.abc class, pathlib.Path).
Result<bool> is_instance_of(PyObject* object, const char* module, const char* name);

/// Whether every byte is below 0x80.
bool is_ascii(std::string_view text) noexcept;

/// `bool` only (a NumPy boolean counts): "'None' is not an instance of
/// 'bool'" for None.
Result<bool> bool_of(PyObject* object);
/// An exact `float` directly, anything else through the interpreter's float
/// conversion.
Result<double> double_of(PyObject* object);
/// An integer index 0..65535; OverflowError "out of range integral type
/// conversion attempted" outside.
Result<std::uint16_t> u16_of(PyObject* object);

/// An integer index (an `int`, or anything with `__index__`) as an unsigned
/// 64-bit value: a non-integer fails with the interpreter's TypeError, a
/// negative or too large value with its OverflowError.
Result<std::uint64_t> u64_of(PyObject* object);

/// None (or nullptr) means absent; anything else is converted as text.
Result<std::optional<std::string>> optional_text_of(PyObject* object);
/// None (or nullptr) means absent; anything else is converted as a bool.
Result<std::optional<bool>> optional_bool_of(PyObject* object);

/// None (or nullptr) means absent; otherwise a sequence of `str`, each
/// converted as text. A single `str` is refused rather than taken as a
/// sequence of one-character texts.
Result<std::optional<std::vector<std::string>>> optional_text_list_of(PyObject* object);

/// A new `str` from UTF-8 (invalid sequences become U+FFFD).
Ref new_text(std::string_view text);
/// A new `bytes` object.
Ref new_bytes(std::string_view bytes);
/// A new `float` or `int`: shorthands for the builders of result dicts.
Ref new_float(double value);
Ref new_int(std::uint64_t value);

/// Sets `dict[key] = value` and drops `value`; false when either is missing
/// or the store fails (the Python error is then set).
bool set_item(PyObject* dict, const char* key, Ref value);

/// Calls `visit(key, value)` for every item of a dict in its order, each item
/// read inside the dict's critical section and held by strong references
/// while `visit` runs (which may run Python code). `visit` answers whether to
/// go on; its first error ends the walk. A dict that changes size meanwhile
/// ends with RuntimeError "dictionary changed size during iteration" instead
/// of reading freed items.
template <class Visit>
Result<void> for_each_dict_item(PyObject* dict, Visit&& visit) {
  Py_ssize_t size = PyDict_GET_SIZE(dict);
  Py_ssize_t position = 0;
  for (;;) {
    Ref key, value;
    bool changed = false;
    Py_BEGIN_CRITICAL_SECTION(dict);
    PyObject *k, *v;
    if (PyDict_GET_SIZE(dict) != size) {
      changed = true;
    } else if (PyDict_Next(dict, &position, &k, &v)) {
      key = Ref::borrow(k);
      value = Ref::borrow(v);
    }
    Py_END_CRITICAL_SECTION();
    if (changed) return fail(Error::Kind::RuntimeError, "dictionary changed size during iteration");
    if (!key) return {};
    Result<bool> more = visit(key.get(), value.get());
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return {};
  }
}

}  // namespace varnitel::binding
