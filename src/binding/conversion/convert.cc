// Single-value conversions. Texts are read through the object's cached
// UTF-8 form, so a `str` converted twice is encoded once.

#include "binding/conversion/convert.h"

#include <cstdint>  // std::uint64_t
#include <cstring>  // std::memcpy

#include "support/utf8.h"

namespace varnitel::binding {
namespace {

constexpr const char kOutOfRange[] = "out of range integral type conversion attempted";

// NumPy's boolean scalar is no `bool` subclass, yet callers pass it where a
// flag is wanted (`buffering=np.True_`).
bool is_numpy_bool(PyObject* object) {
  // The type's name is compared, so NumPy need not be imported here. A type under another name,
  // such as a subclass, does not match.
  PyTypeObject* type = Py_TYPE(object);
  const char* name = type->tp_name;
  return std::string_view(name) == "numpy.bool_" || std::string_view(name) == "numpy.bool";
}

}  // namespace

Result<std::string_view> text_view_of(PyObject* object) {
  if (!PyUnicode_Check(object)) return std::unexpected(not_instance(object, "str"));
  Py_ssize_t size = 0;
  // The length comes back separately, so a text with embedded NULs keeps its full size. The bytes
  // belong to `object`, and the view only points at them.
  const char* data = PyUnicode_AsUTF8AndSize(object, &size);
  if (data == nullptr) return python_error();
  return std::string_view(data, static_cast<std::size_t>(size));
}

Result<std::string> text_of(PyObject* object) {
  auto view = text_view_of(object);
  if (!view) return std::unexpected(std::move(view.error()));
  return std::string(*view);
}

// `text` must already be a `str`: the fallback below reads its code points without a check. Both
// callers here test the type first.
Result<std::string> lossy_utf8(PyObject* text) {
  Py_ssize_t size = 0;
  // The strict encoder is tried first, so a text without surrogates costs one copy of the cached
  // bytes.
  if (const char* data = PyUnicode_AsUTF8AndSize(text, &size))
    return std::string(data, static_cast<std::size_t>(size));
  if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return python_error();
  // The error has to go before a value is returned, or it would surface in a later, unrelated
  // call.
  PyErr_Clear();
  // Only lone surrogates stop the encoder; walk the code points.
  Py_ssize_t length = PyUnicode_GET_LENGTH(text);
  int kind = PyUnicode_KIND(text);
  const void* data_points = PyUnicode_DATA(text);
  std::string out;
  // A lower bound, since each code point takes at least one byte; the string grows for the rest.
  out.reserve(static_cast<std::size_t>(length));
  for (Py_ssize_t i = 0; i < length; ++i) {
    Py_UCS4 c = PyUnicode_READ(kind, data_points, i);
    // Each surrogate is replaced by itself, so two in a row give two U+FFFD. 'a' followed by
    // U+D800 becomes the bytes 61 EF BF BD.
    utf8_append(out, (c >= 0xD800 && c <= 0xDFFF) ? char32_t{0xFFFD} : static_cast<char32_t>(c));
  }
  return out;
}

Result<std::string> lossy_text_of(PyObject* object) {
  if (!PyUnicode_Check(object)) return std::unexpected(not_instance(object, "str"));
  return lossy_utf8(object);
}

Result<std::string> exact_lossy_text_of(PyObject* object) {
  if (!PyUnicode_CheckExact(object)) return std::unexpected(not_instance(object, "str"));
  return lossy_utf8(object);
}

Result<bool> is_instance_of(PyObject* object, const char* module, const char* name) {
  Ref imported = Ref::steal(PyImport_ImportModule(module));
  if (!imported) return python_error();
  Ref cls = Ref::steal(PyObject_GetAttrString(imported.get(), name));
  if (!cls) return python_error();
  // This may run Python code (`__instancecheck__`), so -1 for an exception is kept apart from 0
  // for no.
  int found = PyObject_IsInstance(object, cls.get());
  if (found < 0) return python_error();
  return found == 1;
}

Result<bool> bool_of(PyObject* object) {
  if (PyBool_Check(object)) return object == Py_True;
  // None is answered apart so that the message names the value 'None' and not its type.
  if (object == Py_None) return fail(Error::Kind::TypeError, "'None' is not an instance of 'bool'");
  if (is_numpy_bool(object)) {
    int truth = PyObject_IsTrue(object);
    if (truth < 0) return python_error();
    return truth == 1;
  }
  return std::unexpected(not_instance(object, "bool"));
}

Result<double> double_of(PyObject* object) {
  if (PyFloat_CheckExact(object)) return PyFloat_AS_DOUBLE(object);
  double value = PyFloat_AsDouble(object);
  // -1.0 is also a valid result, so only a pending exception makes it a failure.
  if (value == -1.0 && PyErr_Occurred()) return python_error();
  return value;
}

Result<std::uint16_t> u16_of(PyObject* object) {
  // Floats are refused here, even 3.0, while True passes as 1.
  Ref index = Ref::steal(PyNumber_Index(object));
  if (!index) return python_error();
  int overflow = 0;
  long value = PyLong_AsLongAndOverflow(index.get(), &overflow);
  if (value == -1 && PyErr_Occurred()) return python_error();
  // An int too big for `long`, such as 2**70, arrives as -1 with `overflow` set and no exception,
  // so it passes the check above and is refused here. 65535 is accepted, 65536 is not.
  if (overflow != 0 || value < 0 || value > 0xFFFF) return fail(Error::Kind::OverflowError, kOutOfRange);
  return static_cast<std::uint16_t>(value);
}

Result<std::uint64_t> u64_of(PyObject* object) {
  Ref index = Ref::steal(PyNumber_Index(object));
  if (!index) return python_error();
  unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  // 2**64-1 equals the error marker, so the exception state decides.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return python_error();
  return static_cast<std::uint64_t>(value);
}

Result<std::optional<std::string>> optional_text_of(PyObject* object) {
  if (object == nullptr || object == Py_None) return std::optional<std::string>();
  auto text = text_of(object);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

Result<std::optional<bool>> optional_bool_of(PyObject* object) {
  if (object == nullptr || object == Py_None) return std::optional<bool>();
  auto value = bool_of(object);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::optional<bool>(*value);
}

Result<std::optional<std::vector<std::string>>> optional_text_list_of(PyObject* object) {
  using List = std::optional<std::vector<std::string>>;
  if (object == nullptr || object == Py_None) return List();
  // This must come before the sequence check, which a `str` would pass.
  if (PyUnicode_Check(object))
    return fail(Error::Kind::TypeError, "'str' object cannot be taken as a list of texts");
  if (!PySequence_Check(object)) return std::unexpected(not_instance(object, "Sequence"));
  // A snapshot, so neither another thread nor the sequence's own code can
  // change the items under the loop.
  Ref items = Ref::steal(PySequence_Tuple(object));
  if (!items) return python_error();
  Py_ssize_t count = PyTuple_GET_SIZE(items.get());
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    // The item is borrowed from `items`, and `text_of` copies it, so the result outlives the
    // tuple. One item that is no `str` fails the whole list.
    auto text = text_of(PyTuple_GET_ITEM(items.get(), i));
    if (!text) return std::unexpected(std::move(text.error()));
    texts.push_back(std::move(*text));
  }
  return List(std::move(texts));
}

// Eight bytes at a time, which the compiler vectorises.
bool is_ascii(std::string_view text) noexcept {
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t high = 0;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    // Copied because `p` need not be aligned for a 64-bit read. Byte order does not matter, as the
    // final mask tests every byte alike.
    std::memcpy(&word, p, 8);
    high |= word;
  }
  for (; n > 0; ++p, --n) high |= static_cast<unsigned char>(*p);
  // A top bit set in any byte survives the ORs. For "abcdefgh" followed by C3 A9, the tail adds
  // C3|A9 = EB, whose 0x80 bit makes the answer false.
  return (high & 0x8080808080808080ULL) == 0;
}

Ref new_text(std::string_view text) {
  // Texts are nearly always ASCII: one scan and one copy into an ASCII
  // string cost less than the decoder's way there, for report rows of a
  // few dozen bytes as for pages of megabytes.
  if (is_ascii(text)) {
    // A maximum code point of 127 selects the one-byte ASCII layout, so the bytes can be copied in
    // as they are. This is valid only after `is_ascii` has agreed.
    Ref ascii = Ref::steal(PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127));
    if (ascii) std::memcpy(PyUnicode_DATA(ascii.get()), text.data(), text.size());
    return ascii;
  }
  return Ref::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
}

Ref new_bytes(std::string_view bytes) {
  return Ref::steal(PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
}

Ref new_float(double value) { return Ref::steal(PyFloat_FromDouble(value)); }

Ref new_int(std::uint64_t value) { return Ref::steal(PyLong_FromUnsignedLongLong(value)); }

bool set_item(PyObject* dict, const char* key, Ref value) {
  // Lets a builder's result be passed straight in: a failed `new_text` arrives as an empty Ref,
  // its Python error still set.
  if (!value) return false;
  // The dict takes its own reference, so `value` can release its one on return.
  return PyDict_SetItemString(dict, key, value.get()) == 0;
}

}  // namespace varnitel::binding
