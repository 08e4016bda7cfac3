// werkzeug's header objects read without their Python-level iteration.
//
// A tracked Flask test-client request used to spend most of what tracking
// added in werkzeug's generators: `request.headers.items()` walks the WSGI
// environ in Python and builds two new texts per header, and
// `response.headers.items()` yields a new tuple per header. For exactly
// werkzeug's own classes the same pairs are read here at C speed:
//
// - `EnvironHeaders` is a view of the environ: iterating it yields
//   ("X-Trace-Id", value) for every key "HTTP_X_TRACE_ID" (the two
//   "HTTP_CONTENT_*" keys excepted) and ("Content-Type", value) and
//   ("Content-Length", value) for non-empty "CONTENT_TYPE" and
//   "CONTENT_LENGTH", each name title-cased, in the environ's order.
// - `Headers` keeps its (name, value) tuples in a list, which its iterator
//   walks and `items()` yields again one by one; the list is read here.
//
// Whatever these walks do not reproduce exactly (a subclass, keys or values
// that are not plain texts, names outside ASCII whose title case is the
// interpreter's, an item that is not a 2-tuple) goes through `items()` as
// before, so both readings record the same interaction. Tested by
// tests/test_flask_environ.py, which compares the two readings.

#include <array>        // std::array
#include <string_view>  // std::string_view

#include "binding/clients/client_conversion.h"
#include "binding/clients/imported_objects.h"
#include "binding/clients/werkzeug_calls.h"
#include "binding/conversion/convert.h"
#include "binding/names.h"
#include "binding/readers.h"
#include "binding/ref.h"

namespace varnitel::binding {
namespace {

template <Literal L>
bool is_werkzeug_class(PyObject* object) {
  return is_imported_class<"werkzeug.datastructures", L>(object);
}

// What a response class holds of werkzeug's own: the `status_code`
// property, which reads `_status_code`, and the `get_data` and
// `iter_encoded` functions, which join or encode `response`. Read from
// the class, as `status_code` (a data descriptor) is read by every
// instance; a function set on an instance in place of the class's is not
// looked for.
struct ResponseClass {
  bool status = false;
  bool data = false;
};

bool holds(PyTypeObject* type, PyObject* attribute, PyObject* expected) {
  if (attribute == nullptr || expected == nullptr) return false;
  Ref held = Ref::steal(PyObject_GetAttr(reinterpret_cast<PyObject*>(type), attribute));
  if (!held) PyErr_Clear();
  return held.get() == expected;
}

[[gnu::noinline]] ResponseClass read_response_class(PyTypeObject* type) {
  PyObject* status = imported_object<"werkzeug.sansio.response", "Response", "status_code">();
  PyObject* get_data = imported_object<"werkzeug.wrappers.response", "Response", "get_data">();
  PyObject* iter_encoded = imported_object<"werkzeug.wrappers.response", "Response", "iter_encoded">();
  return {holds(type, name<"status_code">(), status),
          holds(type, name<"get_data">(), get_data) && holds(type, name<"iter_encoded">(), iter_encoded)};
}

#if !defined(Py_GIL_DISABLED)
// The last classes read, each valid while its version tag is: the
// interpreter gives a class a new tag when it or a base changes, and
// never gives one tag twice. Each request reads two classes (the test
// client's response and the application's); under the GIL nothing else
// runs while the cache is read or written.
struct CachedResponseClass {
  PyTypeObject* type = nullptr;
  unsigned int version = 0;
  ResponseClass held;
};
std::array<CachedResponseClass, 4> response_classes;
unsigned int next_response_class = 0;
#endif

ResponseClass response_class(PyTypeObject* type) {
#if !defined(Py_GIL_DISABLED)
  bool tagged = PyType_HasFeature(type, Py_TPFLAGS_VALID_VERSION_TAG);
  if (tagged)
    for (const CachedResponseClass& cached : response_classes)
      if (cached.type == type && cached.version == type->tp_version_tag) return cached.held;
  ResponseClass held = read_response_class(type);
  // Reading gave the class its tag, if it had none.
  if (PyType_HasFeature(type, Py_TPFLAGS_VALID_VERSION_TAG))
    response_classes[next_response_class++ % response_classes.size()] = {type, type->tp_version_tag, held};
  return held;
#else
  return read_response_class(type);
#endif
}

// Whether two exact texts are equal, as dict keys are.
bool same_text(PyObject* a, PyObject* b) { return a == b || PyUnicode_Compare(a, b) == 0; }

std::string_view ascii_view(PyObject* text) {
  return {static_cast<const char*>(PyUnicode_DATA(text)), static_cast<std::size_t>(PyUnicode_GET_LENGTH(text))};
}

bool starts_with_http(PyObject* key) {
  if (PyUnicode_GET_LENGTH(key) < 5) return false;
  int kind = PyUnicode_KIND(key);
  const void* data = PyUnicode_DATA(key);
  for (Py_ssize_t i = 0; i < 5; ++i)
    if (PyUnicode_READ(kind, data, i) != static_cast<Py_UCS4>("HTTP_"[i])) return false;
  return true;
}

// `text.replace("_", "-").title()` for ASCII text: a letter after a letter
// in lower case, any other letter in upper case.
std::string header_title(std::string_view text) {
  std::string out(text);
  bool after_letter = false;
  for (char& c : out) {
    bool lower = c >= 'a' && c <= 'z';
    bool upper = c >= 'A' && c <= 'Z';
    if (after_letter && upper) c = static_cast<char>(c - 'A' + 'a');
    if (!after_letter && lower) c = static_cast<char>(c - 'a' + 'A');
    if (c == '_') c = '-';
    after_letter = lower || upper;
  }
  return out;
}

enum class Step { Skip, Take, Refuse };

// What the view does with one environ item: yields it (Take), leaves it out
// (Skip), or holds what only `items()` reads exactly (Refuse).
Step environ_step(PyObject* key, PyObject* value) {
  if (!PyUnicode_CheckExact(key)) return Step::Refuse;
  if (!PyUnicode_IS_ASCII(key)) return starts_with_http(key) ? Step::Refuse : Step::Skip;
  std::string_view text = ascii_view(key);
  if (text.starts_with("HTTP_")) {
    if (text == "HTTP_CONTENT_TYPE" || text == "HTTP_CONTENT_LENGTH") return Step::Skip;
    return PyUnicode_CheckExact(value) ? Step::Take : Step::Refuse;
  }
  if (text != "CONTENT_TYPE" && text != "CONTENT_LENGTH") return Step::Skip;
  if (!PyUnicode_CheckExact(value)) return Step::Refuse;
  return PyUnicode_GET_LENGTH(value) == 0 ? Step::Skip : Step::Take;
}

// The header name the view gives a key it yields.
std::string environ_header_name(PyObject* key) {
  std::string_view text = ascii_view(key);
  if (text.starts_with("HTTP_")) return header_title(text.substr(5));
  return text == "CONTENT_TYPE" ? "Content-Type" : "Content-Length";
}

// One yielded item into `out`; a value with lone surrogates is skipped, as
// the pair reader skips it.
void insert_environ_item(PyObject* key, PyObject* value, CaseInsensitiveHeaders& out) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) {
    PyErr_Clear();
    return;
  }
  out.insert(environ_header_name(key), std::string(data, static_cast<std::size_t>(size)));
}

// The environ an exact `EnvironHeaders` views, when it is an exact dict.
Ref viewed_environ(PyObject* headers) {
  if (!is_werkzeug_class<"EnvironHeaders">(headers)) return Ref();
  PyObject* environ_name = name<"environ">();
  Ref environ = environ_name != nullptr ? Ref::steal(PyObject_GetAttr(headers, environ_name)) : Ref();
  if (!environ || !PyDict_CheckExact(environ.get())) {
    PyErr_Clear();
    return Ref();
  }
  return environ;
}

// The pairs of an exact `Headers`, read from the list it keeps them in
// (what its iterator walks), straight into `out` when they are few 2-tuples
// of exact texts with no name given twice: then merging them into a dict
// first, as `read_headers` does, changes nothing. False, `out` untouched,
// when they are not. With `capture`, few pairs of exact texts are not
// converted but kept there, as a tuple of the list's items, whose names
// `insert_header_pairs` merges as the dict would.
Result<bool> distinct_header_list(PyObject* headers, CaseInsensitiveHeaders& out, Ref* capture) {
  constexpr Py_ssize_t kMost = 32;  // names compared pairwise
  PyObject* list_name = name<"_list">();
  if (list_name == nullptr) return python_error();
  PyObject* found = nullptr;
  if (PyObject_GetOptionalAttr(headers, list_name, &found) < 0) return python_error();
  Ref list = Ref::steal(found);
  if (!list || !PyList_CheckExact(list.get())) return false;
  bool plain = true;
  bool failed = false;
  // Only exact texts are read, so no Python code runs inside the section.
  Py_BEGIN_CRITICAL_SECTION(list.get());
  Py_ssize_t count = PyList_GET_SIZE(list.get());
  plain = count <= kMost;
  for (Py_ssize_t i = 0; plain && i < count; ++i) {
    PyObject* item = PyList_GET_ITEM(list.get(), i);
    plain = PyTuple_CheckExact(item) && PyTuple_GET_SIZE(item) == 2 &&
            PyUnicode_CheckExact(PyTuple_GET_ITEM(item, 0)) && PyUnicode_CheckExact(PyTuple_GET_ITEM(item, 1));
    for (Py_ssize_t j = 0; plain && capture == nullptr && j < i; ++j)
      plain = !same_text(PyTuple_GET_ITEM(PyList_GET_ITEM(list.get(), j), 0), PyTuple_GET_ITEM(item, 0));
  }
  if (plain && capture != nullptr) {
    *capture = Ref::steal(PyList_AsTuple(list.get()));
    failed = !*capture;
    // Pairs of texts only: no cycle to find while it waits.
    if (*capture) PyObject_GC_UnTrack(capture->get());
    plain = false;  // nothing more to read here
  }
  for (Py_ssize_t i = 0; plain && i < count; ++i) {
    PyObject* item = PyList_GET_ITEM(list.get(), i);
    auto name = exact_lossy_text_of(PyTuple_GET_ITEM(item, 0));
    auto value = name ? exact_lossy_text_of(PyTuple_GET_ITEM(item, 1)) : Result<std::string>();
    if (!name || !value) {
      failed = true;
      break;
    }
    out.insert(std::move(*name), std::move(*value));
  }
  Py_END_CRITICAL_SECTION();
  if (failed) return python_error();
  return plain || (capture != nullptr && *capture);
}

// The pairs of an exact `Headers` in a dict, as `read_headers` merges the
// pairs of `items()`; nothing when an item is not a 2-tuple.
Result<std::optional<Ref>> merged_header_list(PyObject* headers) {
  Ref merged = Ref::steal(PyDict_New());
  if (!merged) return python_error();
  Ref iterator = Ref::steal(PyObject_GetIter(headers));
  if (!iterator) return python_error();
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    if (!PyTuple_CheckExact(item.get()) || PyTuple_GET_SIZE(item.get()) != 2) return std::optional<Ref>();
    if (PyDict_SetItem(merged.get(), PyTuple_GET_ITEM(item.get(), 0), PyTuple_GET_ITEM(item.get(), 1)) < 0)
      return python_error();
  }
  if (PyErr_Occurred()) return python_error();
  return std::optional<Ref>(std::move(merged));
}

// The callbacks of a werkzeug `ClosingIterator`: how many, the first and
// the last; none for any other object.
struct ClosingCallbacks {
  Py_ssize_t count = 0;
  Ref first, last;
};

ClosingCallbacks closing_callbacks(PyObject* iterator) {
  ClosingCallbacks out;
  PyObject* closing_class = imported_object<"werkzeug.wsgi", "ClosingIterator">();
  PyObject* callbacks_name = name<"_callbacks">();
  if (closing_class == nullptr || callbacks_name == nullptr ||
      reinterpret_cast<PyObject*>(Py_TYPE(iterator)) != closing_class) {
    PyErr_Clear();
    return out;
  }
  Ref list = Ref::steal(PyObject_GetAttr(iterator, callbacks_name));
  if (!list || !PyList_CheckExact(list.get())) {
    PyErr_Clear();
    return out;
  }
  Py_BEGIN_CRITICAL_SECTION(list.get());
  out.count = PyList_GET_SIZE(list.get());
  if (out.count > 0) {
    out.first = Ref::borrow(PyList_GET_ITEM(list.get(), 0));
    out.last = Ref::borrow(PyList_GET_ITEM(list.get(), out.count - 1));
  }
  Py_END_CRITICAL_SECTION();
  return out;
}

// The object `callback` is `function` bound to, or nullptr; borrowed from
// the callback.
PyObject* bound_to(const Ref& callback, PyObject* function) {
  if (!callback || function == nullptr || !PyMethod_Check(callback.get())) return nullptr;
  return PyMethod_GET_FUNCTION(callback.get()) == function ? PyMethod_GET_SELF(callback.get()) : nullptr;
}

// What a test response werkzeug's test client did not buffer iterates,
// where no hook saw the answer (a response given to `record()` by hand). The
// client ran the application until it had the status, so the response
// holds a `ClosingIterator` over the first chunk and the rest of the
// application's iterator, closing that iterator (or that iterator itself
// when it gave nothing). A werkzeug response answering the request makes
// that iterator in `get_app_iter`: a `ClosingIterator` over its own
// `iter_encoded()` (a generator), or over `()` where nothing is sent (HEAD,
// 204, 304), closing the response. When that response's body is a list or
// tuple, the test response's body is its items (`items`, read without
// running any iterator): Items; nothing sent is Empty. Flask's answer of an
// HTTPException (or of another WSGI callable) is a response over what
// `run_wsgi_app` made of that callable's answer: the same shape, read a
// level down. Anything else may be a stream that only the user may read.
AnswerBody application_body(PyObject* iterable, Ref& items) {
  constexpr int kMostLevels = 8;
  PyObject* iterator_close = imported_object<"werkzeug.wsgi", "ClosingIterator", "close">();
  PyObject* response_close = imported_object<"werkzeug.wrappers.response", "Response", "close">();
  Ref held = Ref::borrow(iterable);
  for (int level = 0; level < kMostLevels; ++level) {
    ClosingCallbacks outer = closing_callbacks(held.get());
    ClosingCallbacks inner;
    bool chained = false;
    if (outer.count == 1) {
      if (PyObject* application = bound_to(outer.first, iterator_close)) {
        inner = closing_callbacks(application);
        chained = true;
      }
    }
    if (!chained) inner = std::move(outer);
    PyObject* answer = bound_to(inner.last, response_close);
    if (answer == nullptr) return AnswerBody::Stream;
    // Over `()`: a first chunk then came from elsewhere, which is not read here.
    if (inner.count == 1) return chained || level > 0 ? AnswerBody::Stream : AnswerBody::Empty;
    if (inner.count != 2 || !PyCFunction_Check(inner.first.get()) ||
        !PyGen_Check(PyCFunction_GET_SELF(inner.first.get())))
      return AnswerBody::Stream;
    PyObject* response_name = name<"response">();
    Ref body = response_name != nullptr ? Ref::steal(PyObject_GetAttr(answer, response_name)) : Ref();
    if (!body) {
      PyErr_Clear();
      return AnswerBody::Stream;
    }
    if (PyList_CheckExact(body.get()) || PyTuple_CheckExact(body.get())) {
      items = std::move(body);
      return AnswerBody::Items;
    }
    held = std::move(body);
  }
  return AnswerBody::Stream;
}

}  // namespace

bool read_werkzeug_environ_headers(PyObject* headers, CaseInsensitiveHeaders& out) {
  Ref environ = viewed_environ(headers);
  if (!environ) return false;
  // Only exact texts are read, so no Python code runs inside the section.
  bool plain = true;
  out = CaseInsensitiveHeaders(8);  // a request's headers, nearly always
  Py_BEGIN_CRITICAL_SECTION(environ.get());
  Py_ssize_t position = 0;
  PyObject *key, *value;
  while (PyDict_Next(environ.get(), &position, &key, &value)) {
    Step step = environ_step(key, value);
    if (step == Step::Refuse) {
      plain = false;
      break;
    }
    if (step == Step::Take) insert_environ_item(key, value, out);
  }
  Py_END_CRITICAL_SECTION();
  if (!plain) out = CaseInsensitiveHeaders();
  return plain;
}

Ref capture_werkzeug_environ_headers(PyObject* headers) {
  constexpr std::size_t kMost = 32;  // pairs kept on the stack while walking
  Ref environ = viewed_environ(headers);
  if (!environ) return Ref();
  std::array<PyObject*, 2 * kMost> items;  // borrowed from the environ while in the section
  std::size_t count = 0;
  bool plain = true;
  Ref pairs;
  Py_BEGIN_CRITICAL_SECTION(environ.get());
  Py_ssize_t position = 0;
  PyObject *key, *value;
  while (plain && PyDict_Next(environ.get(), &position, &key, &value)) {
    Step step = environ_step(key, value);
    plain = step != Step::Refuse && (step == Step::Skip || count < items.size());
    if (plain && step == Step::Take) {
      items[count++] = key;
      items[count++] = value;
    }
  }
  if (plain) {
    pairs = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(count)));
    for (std::size_t i = 0; pairs && i < count; ++i)
      PyTuple_SET_ITEM(pairs.get(), static_cast<Py_ssize_t>(i), Py_NewRef(items[i]));
    // Texts only: no cycle to find, so the collector need not walk it while it waits.
    if (pairs) PyObject_GC_UnTrack(pairs.get());
  }
  Py_END_CRITICAL_SECTION();
  if (!pairs) PyErr_Clear();  // the reader reads them then
  return pairs;
}

void insert_environ_headers(PyObject* pairs, CaseInsensitiveHeaders& out) {
  Py_ssize_t count = PyTuple_GET_SIZE(pairs);
  out = CaseInsensitiveHeaders(static_cast<std::size_t>(count / 2));
  for (Py_ssize_t i = 0; i + 1 < count; i += 2)
    insert_environ_item(PyTuple_GET_ITEM(pairs, i), PyTuple_GET_ITEM(pairs, i + 1), out);
}

// The UTF-8 of an exact text, lone surrogates replaced (exact_lossy_text_of).
std::string lossy_text(PyObject* text) {
  auto lossy = lossy_utf8(text);
  if (lossy) return std::move(*lossy);
  PyErr_Clear();  // memory exhausted: the text is lost
  return std::string();
}

void insert_header_pairs(PyObject* pairs, CaseInsensitiveHeaders& out) {
  Py_ssize_t count = PyTuple_GET_SIZE(pairs);
  out = CaseInsensitiveHeaders(static_cast<std::size_t>(count));
  auto name_of = [&](Py_ssize_t i) { return PyTuple_GET_ITEM(PyTuple_GET_ITEM(pairs, i), 0); };
  // A name given twice keeps its first place with its last value, as a
  // dict merges it.
  for (Py_ssize_t i = 0; i < count; ++i) {
    bool given_before = false;
    for (Py_ssize_t j = 0; !given_before && j < i; ++j) given_before = same_text(name_of(j), name_of(i));
    if (given_before) continue;
    Py_ssize_t last = i;
    for (Py_ssize_t j = i + 1; j < count; ++j)
      if (same_text(name_of(j), name_of(i))) last = j;
    out.insert(lossy_text(name_of(i)), lossy_text(PyTuple_GET_ITEM(PyTuple_GET_ITEM(pairs, last), 1)));
  }
}

Result<void> read_werkzeug_response_headers(PyObject* response, CaseInsensitiveHeaders& out, Ref* capture) {
  auto headers = get_attr(response, name<"headers">());
  if (!headers) return std::unexpected(std::move(headers.error()));
  if (is_werkzeug_class<"Headers">(headers->get())) {
    auto distinct = distinct_header_list(headers->get(), out, capture);
    if (!distinct) return std::unexpected(std::move(distinct.error()));
    if (*distinct) return {};
    auto merged = merged_header_list(headers->get());
    if (!merged) return std::unexpected(std::move(merged.error()));
    if (*merged) {
      auto read = headers_from_dict((*merged)->get());
      if (!read) return std::unexpected(std::move(read.error()));
      out = std::move(*read);
      return {};
    }
  }
  auto read = headers_of(headers->get());
  if (!read) return std::unexpected(std::move(read.error()));
  out = std::move(*read);
  return {};
}

std::optional<Result<std::optional<std::string>>> werkzeug_response_data(PyObject* response, Ref* capture,
                                                                        bool& streamed, PyObject* sent,
                                                                        std::uint16_t status) {
  using Body = std::optional<std::string>;
  if (!response_class(Py_TYPE(response)).data) return std::nullopt;
  PyObject* response_name = name<"response">();
  if (response_name == nullptr) return Result<Body>(python_error());
  Ref items = Ref::steal(PyObject_GetAttr(response, response_name));
  if (!items) {
    PyErr_Clear();  // get_data() fails there too: no body
    return Result<Body>(Body());
  }
  if (!PyList_CheckExact(items.get()) && !PyTuple_CheckExact(items.get())) {
    Ref application_items;
    auto seen = sent_answer(sent, items.get(), response, status, application_items);
    if (!seen) return Result<Body>(std::unexpected(std::move(seen.error())));
    AnswerBody body = *seen;
    if (body == AnswerBody::Unknown) body = application_body(items.get(), application_items);
    switch (body) {
      case AnswerBody::Items:
        items = std::move(application_items);
        break;
      case AnswerBody::Empty:
        return Result<Body>(Body());
      case AnswerBody::Unknown:
      case AnswerBody::Stream:
        streamed = true;  // left to the user, who reads it
        return Result<Body>(Body());
    }
  }
  if (capture != nullptr) {
    // One exact bytes object is what the join gives: kept, not copied.
    Py_BEGIN_CRITICAL_SECTION(items.get());
    if (PySequence_Fast_GET_SIZE(items.get()) == 1 && PyBytes_CheckExact(PySequence_Fast_GET_ITEM(items.get(), 0)))
      *capture = Ref::borrow(PySequence_Fast_GET_ITEM(items.get(), 0));
    Py_END_CRITICAL_SECTION();
    if (*capture) return Result<Body>(Body());
  }
  // b"".join of the items, each str encoded as UTF-8; only exact bytes and
  // texts are read, so no Python code runs inside the section.
  std::string body;
  bool plain = true, unencodable = false;
  Py_BEGIN_CRITICAL_SECTION(items.get());
  Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    if (PyBytes_CheckExact(item)) {
      body.append(PyBytes_AS_STRING(item), static_cast<std::size_t>(PyBytes_GET_SIZE(item)));
    } else if (PyUnicode_CheckExact(item)) {
      Py_ssize_t size = 0;
      const char* data = PyUnicode_AsUTF8AndSize(item, &size);
      if (data == nullptr) {
        unencodable = true;
        break;
      }
      body.append(data, static_cast<std::size_t>(size));
    } else {
      plain = false;
      break;
    }
  }
  Py_END_CRITICAL_SECTION();
  if (unencodable) {
    PyErr_Clear();  // get_data() raises too: no body
    return Result<Body>(Body());
  }
  if (!plain) return std::nullopt;
  if (body.empty()) return Result<Body>(Body());
  return Result<Body>(Body(std::move(body)));
}

std::optional<Result<std::uint16_t>> werkzeug_status_code(PyObject* response) {
  if (!response_class(Py_TYPE(response)).status) return std::nullopt;
  auto value = get_attr(response, name<"_status_code">());
  if (!value) return Result<std::uint16_t>(std::unexpected(std::move(value.error())));
  return Result<std::uint16_t>(u16_of(value->get()));
}

}  // namespace varnitel::binding
