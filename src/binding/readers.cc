// The attribute readers shared by direct recording and the client
// conversions.

#include "binding/readers.h"

#include <ctime>   // clock_gettime
#include <vector>  // std::vector

#include "binding/conversion/convert.h"
#include "binding/names.h"
#include "support/utf8.h"

namespace varnitel::binding {

namespace {

// Header bytes as HTTP reads them, Latin-1: each byte one character.
std::string latin1_text(PyObject* bytes) {
  // The view borrows the bytes object's buffer, so the object must stay alive until the loop ends.
  // The explicit length keeps embedded zero bytes.
  std::string_view raw(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
  std::string text;
  text.reserve(raw.size());
  // The cast matters where char is signed: byte 0xE9 would otherwise arrive as -23 instead of code
  // point 233. A byte from 0x80 up takes two bytes in UTF-8, so the reserved size is only a lower
  // bound.
  for (char c : raw) utf8_append(text, static_cast<unsigned char>(c));
  return text;
}

}  // namespace

// Bytes are tested first and decoded the same way whatever `exact` says; the flag only picks the
// rule for everything else.
Result<std::string> header_text_of(PyObject* value, bool exact) {
  if (PyBytes_Check(value)) return latin1_text(value);
  return exact ? exact_lossy_text_of(value) : text_of(value);
}

// A dict read one entry at a time under its critical section; the entries
// are exact texts or bytes, so no Python code runs between two steps, but
// another thread may still change the dict.
Result<CaseInsensitiveHeaders> headers_from_dict(PyObject* dict) {
  // This size is read before the walk begins, so the walk may meet more or fewer entries if
  // another thread changes the dict.
  CaseInsensitiveHeaders headers(static_cast<std::size_t>(PyDict_GET_SIZE(dict)));
  auto walked = for_each_dict_item(dict, [&](PyObject* key, PyObject* value) -> Result<bool> {
    auto name = header_text_of(key, true);
    // An error returned from the callback comes back out through `walked`, and the headers
    // gathered so far are dropped with it.
    if (!name) return std::unexpected(std::move(name.error()));
    auto text = header_text_of(value, true);
    if (!text) return std::unexpected(std::move(text.error()));
    headers.insert(std::move(*name), std::move(*text));
    return true;
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return headers;
}

Result<Ref> get_attr(PyObject* object, PyObject* name) {
  // A null name means interning failed and left its Python exception set, which is what gets
  // reported here; PyObject_GetAttr must not be given a null name.
  if (name == nullptr) return python_error();
  Ref value = Ref::steal(PyObject_GetAttr(object, name));
  if (!value) return python_error();
  return value;
}

Result<Ref> call_method(PyObject* object, PyObject* name) {
  if (name == nullptr) return python_error();
  Ref value = Ref::steal(PyObject_CallMethodNoArgs(object, name));
  if (!value) return python_error();
  return value;
}

Result<HttpMethod> parse_method_text(const std::string& text) {
  HttpMethod method = parse_method(text);
  if (method == HttpMethod::None) return fail(Error::Kind::ValueError, format_invalid_method(text));
  return method;
}

Result<HttpMethod> read_method(PyObject* request) {
  auto attribute = get_attr(request, name<"method">());
  if (!attribute) return std::unexpected(std::move(attribute.error()));
  auto text = text_view_of(attribute->get());
  if (!text) return std::unexpected(std::move(text.error()));
  HttpMethod method = parse_method(*text);
  // The text view is parsed without a copy while `attribute` keeps the string alive. Only a method
  // that failed to parse is copied, and parsing it again builds the ValueError.
  if (method == HttpMethod::None) return parse_method_text(std::string(*text));
  return method;
}

Result<CaseInsensitiveHeaders> read_headers(PyObject* object) {
  auto headers = get_attr(object, name<"headers">());
  if (!headers) return std::unexpected(std::move(headers.error()));
  return headers_of(headers->get());
}

Result<CaseInsensitiveHeaders> headers_of(PyObject* headers) {
  // The exact check leaves out dict subclasses, which may override `items()`; they go on to the
  // steps below.
  if (PyDict_CheckExact(headers)) return headers_from_dict(headers);
  if (auto kept = library_headers(headers)) return std::move(*kept);
  PyObject* items_name = name<"items">();
  if (items_name == nullptr) return python_error();
  PyObject* found = nullptr;
  int has_items = PyObject_GetOptionalAttr(headers, items_name, &found);
  // Ownership is taken before the result is examined. The lookup gives -1 with an exception set, 0
  // with none set when the attribute is missing, or 1 when found; `found` is null in the first two
  // cases.
  Ref items = Ref::steal(found);
  if (has_items < 0) return python_error();
  if (has_items == 0) return fail(Error::Kind::TypeError, "Expected a dictionary for `headers` attribute");
  Ref pairs = Ref::steal(PyObject_CallNoArgs(items.get()));
  if (!pairs) return python_error();
  Ref merged = Ref::steal(PyDict_New());
  // The 1 lets a later pair replace an earlier one with an equal key: ("A", "1") then ("A", "2")
  // leaves "2". Keys differing only in case stay separate in this dict. The result is an exact
  // dict, as headers_from_dict requires.
  if (!merged || PyDict_MergeFromSeq2(merged.get(), pairs.get(), 1) < 0) return python_error();
  return headers_from_dict(merged.get());
}

Result<std::pair<std::string, std::string>> read_header_pair(PyObject* item) {
  if (!PyTuple_Check(item)) return std::unexpected(not_instance(item, "tuple"));
  Py_ssize_t length = PyTuple_GET_SIZE(item);
  // The length must be settled before the unchecked PyTuple_GET_ITEM reads below.
  if (length != 2)
    return fail(Error::Kind::ValueError,
                "expected tuple of length 2, but got tuple of length " + std::to_string(length));
  auto name = header_text_of(PyTuple_GET_ITEM(item, 0), false);
  if (!name) return std::unexpected(std::move(name.error()));
  auto value = header_text_of(PyTuple_GET_ITEM(item, 1), false);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::pair(std::move(*name), std::move(*value));
}

Result<std::optional<std::string>> body_to_bytes(PyObject* value) {
  using Body = std::optional<std::string>;
  // No body is an empty optional, distinct from b"", which this function returns as a present but
  // empty string.
  if (value == Py_None) return Body();
  if (PyBytes_Check(value))
    return Body(std::string(PyBytes_AS_STRING(value), static_cast<std::size_t>(PyBytes_GET_SIZE(value))));
  if (PyUnicode_Check(value)) {
    Py_ssize_t size = 0;
    if (const char* data = PyUnicode_AsUTF8AndSize(value, &size))
      return Body(std::string(data, static_cast<std::size_t>(size)));
    PyErr_Clear();  // lone surrogates: try the next rules
  }
  // Handled before the general rule because str(True) would give "True" with a capital.
  if (PyBool_Check(value)) return Body(value == Py_True ? "true" : "false");
  Ref text = Ref::steal(PyObject_Str(value));
  if (!text) return python_error();
  Py_ssize_t size = 0;
  // For a plain str with lone surrogates, str() returns the same object, so this second encoding
  // fails too and its exception is the one reported. The buffer belongs to `text`, hence the copy
  // before returning.
  const char* data = PyUnicode_AsUTF8AndSize(text.get(), &size);
  if (data == nullptr) return python_error();
  return Body(std::string(data, static_cast<std::size_t>(size)));
}

Result<std::optional<std::string>> exact_bytes_of(PyObject* value) {
  using Body = std::optional<std::string>;
  if (value == Py_None) return Body();
  if (!PyBytes_CheckExact(value)) return std::unexpected(not_instance(value, "bytes"));
  return Body(std::string(PyBytes_AS_STRING(value), static_cast<std::size_t>(PyBytes_GET_SIZE(value))));
}

Result<std::optional<std::string>> byte_sequence_of(PyObject* value) {
  using Body = std::optional<std::string>;
  std::string bytes;
  if (PyBytes_Check(value)) {
    bytes.assign(PyBytes_AS_STRING(value), static_cast<std::size_t>(PyBytes_GET_SIZE(value)));
  } else if (PyByteArray_Check(value)) {
    // Copied under the object's critical section: another thread may resize it.
    Py_BEGIN_CRITICAL_SECTION(value);
    bytes.assign(PyByteArray_AS_STRING(value), static_cast<std::size_t>(PyByteArray_GET_SIZE(value)));
    Py_END_CRITICAL_SECTION();
  } else if (PyUnicode_Check(value)) {
    // A str also passes PySequence_Check, so it has to be refused before that branch.
    return fail(Error::Kind::TypeError, "Can't take a `str` as a sequence of byte values");
  } else if (PySequence_Check(value)) {
    // A new list fixes the count and keeps the items alive while converting an element runs its
    // Python `__index__`.
    Ref items = Ref::steal(PySequence_List(value));
    if (!items) return python_error();
    Py_ssize_t count = PyList_GET_SIZE(items.get());
    bytes.reserve(static_cast<std::size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
      int overflow = 0;
      long byte = PyLong_AsLongAndOverflow(PyList_GET_ITEM(items.get(), i), &overflow);
      // -1 is ambiguous: a real -1 or an overflow sets no exception and falls to the range check.
      // So -1, 256 and 2**70 all end in the same OverflowError.
      if (byte == -1 && PyErr_Occurred()) return python_error();
      if (overflow != 0 || byte < 0 || byte > 255)
        return fail(Error::Kind::OverflowError, "out of range integral type conversion attempted");
      bytes.push_back(static_cast<char>(byte));
    }
  } else {
    return std::unexpected(not_instance(value, "Sequence"));
  }
  // Unlike body_to_bytes, b"" and an empty list both become no body here.
  if (bytes.empty()) return Body();
  return Body(std::move(bytes));
}

Result<double> read_seconds(PyObject* value) {
  if (PyFloat_CheckExact(value)) return PyFloat_AS_DOUBLE(value);
  // bool is a subclass of int, so the exact check turns True and False away.
  if (PyLong_CheckExact(value)) {
    double seconds = PyLong_AsDouble(value);
    // An int of -1 also converts to -1.0, so only a pending exception, as for an int too large for
    // a double, marks failure.
    if (seconds == -1.0 && PyErr_Occurred()) return python_error();
    return seconds;
  }
  if (value == Py_None) return fail(Error::Kind::TypeError, "'None' is not an instance of 'int'");
  return std::unexpected(not_instance(value, "int"));
}

Result<double> now_seconds() {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0)
    return fail(Error::Kind::Panic, "SystemTime before UNIX EPOCH: the real-time clock reads before 1970");
  // 1 second and 500000000 nanoseconds give 1.5. At present-day epoch values a double resolves
  // about a quarter of a microsecond, so the last nanosecond digits are lost.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Result<double> timestamp_or_now(PyObject* value) {
  if (value == nullptr || value == Py_None) return now_seconds();
  return read_seconds(value);
}

Result<float> seconds_of(PyObject* value) {
  auto seconds = double_of(value);
  if (!seconds) return std::unexpected(std::move(seconds.error()));
  // Single precision suits short durations, not epoch times: near 1.7 billion, neighbouring floats
  // are 128 seconds apart.
  return static_cast<float>(*seconds);
}

}  // namespace varnitel::binding
