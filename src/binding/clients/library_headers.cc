// The header objects of requests, Django and httpx read from where they
// keep their pairs, without the Python-level walk of `items()`.
//
// That walk cost a tracked request more than the rest of its reading:
// requests' and Django's `items()` run a generator over their store and
// look every name up again, and httpx's decodes each name and value and
// joins repeated names in Python, twice an exchange. For exactly these
// classes the same pairs are read here:
//
// - requests' `CaseInsensitiveDict` and Django's `CaseInsensitiveMapping`
//   (and its `ResponseHeaders`) keep {lower-case name: (name, value)} in
//   `_store`; `items()` gives each entry's (name, value) in the store's
//   order.
// - httpx's `Headers` keeps (name, lower-case name, value) bytes in
//   `_list`; `items()` gives each lower-case name once, in the order of its
//   first place, with its values joined by ", ", all decoded by the
//   `encoding` the object reads (ASCII, else UTF-8, else Latin-1, unless
//   one was given).
//
// Whatever these readings do not reproduce exactly (a subclass, a store of
// another kind, a name or value the reader refuses, an encoding other than
// those three, a name outside ASCII) goes through `items()`, so both
// readings record the same headers. So does a store whose lower-case names
// are not its names made lower case: the pairs are then not where these
// readings look (a release that keeps them otherwise). Tested by
// tests/test_library_objects.py.

#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "binding/clients/imported_objects.h"
#include "binding/conversion/convert.h"
#include "binding/names.h"
#include "binding/readers.h"
#include "binding/ref.h"
#include "support/utf8.h"

namespace varnitel::binding {
namespace {

bool is_header_text(PyObject* value) { return PyBytes_Check(value) || PyUnicode_CheckExact(value); }

std::string_view bytes_view(PyObject* bytes) {
  return std::string_view(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
}

// The characters of an ASCII text or bytes; nothing for anything else.
std::optional<std::string_view> ascii_of(PyObject* value) {
  if (PyBytes_Check(value)) {
    std::string_view raw = bytes_view(value);
    return is_ascii(raw) ? std::optional(raw) : std::nullopt;
  }
  if (!PyUnicode_CheckExact(value) || !PyUnicode_IS_ASCII(value)) return std::nullopt;
  return std::string_view(static_cast<const char*>(PyUnicode_DATA(value)),
                          static_cast<std::size_t>(PyUnicode_GET_LENGTH(value)));
}

// Whether `lowered` is the ASCII `name` as its `lower()` makes it: the
// store's key of a pair, which tells that the pairs are kept as read here.
bool is_lowered(PyObject* lowered, PyObject* name) {
  auto key = ascii_of(lowered), text = ascii_of(name);
  if (!key || !text || key->size() != text->size() || PyBytes_Check(lowered) != PyBytes_Check(name)) return false;
  for (std::size_t i = 0; i < text->size(); ++i) {
    char c = (*text)[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((*key)[i] != c) return false;
  }
  return true;
}

std::optional<CaseInsensitiveHeaders> given_up() {
  PyErr_Clear();  // `items()` reads it, and says what fails
  return std::nullopt;
}

std::optional<CaseInsensitiveHeaders> stored_pairs(PyObject* headers) {
  Ref store = Ref::steal(PyObject_GetAttr(headers, name<"_store">()));
  if (!store) return given_up();
  if (!PyDict_CheckExact(store.get()) && !is_imported_class<"collections", "OrderedDict">(store.get()))
    return std::nullopt;
  // The views of a dict and of an OrderedDict walk in C: no Python code
  // runs between two entries.
  Ref items = Ref::steal(PyObject_CallMethodNoArgs(store.get(), name<"items">()));
  if (!items) return given_up();
  Ref iterator = Ref::steal(PyObject_GetIter(items.get()));
  if (!iterator) return given_up();
  CaseInsensitiveHeaders out(static_cast<std::size_t>(PyDict_GET_SIZE(store.get())));  // an OrderedDict is a dict
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    // {lower-case name: (name, value)}, each name read as given.
    if (!PyTuple_CheckExact(item.get()) || PyTuple_GET_SIZE(item.get()) != 2) return std::nullopt;
    PyObject* entry = PyTuple_GET_ITEM(item.get(), 1);
    if (!PyTuple_CheckExact(entry) || PyTuple_GET_SIZE(entry) != 2) return std::nullopt;
    PyObject* key = PyTuple_GET_ITEM(entry, 0);
    PyObject* value = PyTuple_GET_ITEM(entry, 1);
    if (!is_header_text(key) || !is_header_text(value)) return std::nullopt;
    if (!is_lowered(PyTuple_GET_ITEM(item.get(), 0), key)) return std::nullopt;
    auto name = header_text_of(key, true);
    auto text = header_text_of(value, true);
    if (!name || !text) return given_up();
    out.insert(std::move(*name), std::move(*text));
  }
  if (PyErr_Occurred()) return given_up();
  return out;
}

enum class Decoding { Ascii, Utf8, Latin1, Unknown };

// The encoding httpx's `Headers.encoding` reads: the one given, or the
// first of ASCII and UTF-8 that decodes every name and value, else Latin-1.
Decoding httpx_decoding(PyObject* given, PyObject* list) {
  bool ascii = true, utf8 = true;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
    PyObject* item = PyList_GET_ITEM(list, i);
    for (Py_ssize_t at : {0, 2}) {
      std::string_view raw = bytes_view(PyTuple_GET_ITEM(item, at));
      bool here = is_ascii(raw);
      ascii = ascii && here;
      utf8 = utf8 && (here || is_valid_utf8(raw));
    }
  }
  if (given == Py_None) return ascii ? Decoding::Ascii : utf8 ? Decoding::Utf8 : Decoding::Latin1;
  if (!PyUnicode_CheckExact(given)) return Decoding::Unknown;
  if (PyUnicode_CompareWithASCIIString(given, "ascii") == 0) return ascii ? Decoding::Ascii : Decoding::Unknown;
  if (PyUnicode_CompareWithASCIIString(given, "utf-8") == 0) return utf8 ? Decoding::Utf8 : Decoding::Unknown;
  if (PyUnicode_CompareWithASCIIString(given, "iso-8859-1") == 0) return Decoding::Latin1;
  return Decoding::Unknown;
}

std::string decoded(PyObject* bytes, Decoding decoding) {
  if (decoding == Decoding::Latin1) {
    auto text = header_text_of(bytes, true);  // bytes are read as Latin-1
    return text ? std::move(*text) : std::string();
  }
  return std::string(bytes_view(bytes));
}

std::optional<CaseInsensitiveHeaders> httpx_pairs(PyObject* headers) {
  Ref list = Ref::steal(PyObject_GetAttr(headers, name<"_list">()));
  if (!list) return given_up();
  Ref given = Ref::steal(PyObject_GetAttr(headers, name<"_encoding">()));
  if (!given) return given_up();
  if (!PyList_CheckExact(list.get())) return std::nullopt;
  std::optional<CaseInsensitiveHeaders> out;
  // Only exact bytes are read, so no Python code runs inside the section.
  Py_BEGIN_CRITICAL_SECTION(list.get());
  bool plain = true;
  for (Py_ssize_t i = 0; plain && i < PyList_GET_SIZE(list.get()); ++i) {
    PyObject* item = PyList_GET_ITEM(list.get(), i);
    plain = PyTuple_CheckExact(item) && PyTuple_GET_SIZE(item) == 3;
    for (Py_ssize_t at = 0; plain && at < 3; ++at) plain = PyBytes_CheckExact(PyTuple_GET_ITEM(item, at));
    // Names `items()` keeps apart which differ in case outside ASCII are
    // one name to the recorder: only `items()` says which value stays.
    // (name, lower-case name, value): the second is the first made lower.
    plain = plain && is_lowered(PyTuple_GET_ITEM(item, 1), PyTuple_GET_ITEM(item, 0));
  }
  Decoding decoding = plain ? httpx_decoding(given.get(), list.get()) : Decoding::Unknown;
  if (decoding != Decoding::Unknown) {
    out.emplace(static_cast<std::size_t>(PyList_GET_SIZE(list.get())));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.get()); ++i) {
      PyObject* item = PyList_GET_ITEM(list.get(), i);
      std::string name = decoded(PyTuple_GET_ITEM(item, 1), decoding);
      std::string value = decoded(PyTuple_GET_ITEM(item, 2), decoding);
      if (auto earlier = out->get(name)) value = std::string(*earlier) + ", " + value;
      out->insert(std::move(name), std::move(value));
    }
  }
  Py_END_CRITICAL_SECTION();
  return out;
}

}  // namespace

std::optional<CaseInsensitiveHeaders> library_headers(PyObject* headers) {
  if (is_imported_class<"requests.structures", "CaseInsensitiveDict">(headers) ||
      is_imported_class<"django.http.response", "ResponseHeaders">(headers) ||
      is_imported_class<"django.utils.datastructures", "CaseInsensitiveMapping">(headers))
    return stored_pairs(headers);
  if (is_imported_class<"httpx", "Headers">(headers)) return httpx_pairs(headers);
  return std::nullopt;
}

}  // namespace varnitel::binding
