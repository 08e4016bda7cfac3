#pragma once
// Readers that turn attributes of request and response objects into the
// recorder's values. Objects are read duck-typed: attributes by name, each
// value by a fixed rule; the first failing read decides the exception.

#include <optional>  // std::optional
#include <string>    // std::string
#include <utility>   // std::pair

#include "binding/compat.h"
#include "binding/error.h"
#include "binding/ref.h"
#include "http/headers.h"
#include "http/methods.h"

namespace varnitel::binding {

/// `getattr(object, name)`; `name` may be nullptr after a failed intern.
Result<Ref> get_attr(PyObject* object, PyObject* name);
/// `object.name()`.
Result<Ref> call_method(PyObject* object, PyObject* name);

/// The `method` attribute as text, parsed; ValueError "Invalid HTTP method:
/// ..." for a name outside the nine.
Result<HttpMethod> read_method(PyObject* request);
/// A method text already read, parsed the same way.
Result<HttpMethod> parse_method_text(const std::string& text);

/// The object's `headers`: an exact dict, or anything with `items()`
/// (TypeError "Expected a dictionary for `headers` attribute" without).
/// Names and values must be exactly `str`, or `bytes`, read as Latin-1.
Result<CaseInsensitiveHeaders> read_headers(PyObject* object);
/// The same for a `headers` value already read.
Result<CaseInsensitiveHeaders> headers_of(PyObject* headers);
/// An exact dict of header names and values, exactly `str` or `bytes` each.
Result<CaseInsensitiveHeaders> headers_from_dict(PyObject* dict);
/// What `items()` gives of the header classes of requests, Django and httpx,
/// read from where they keep it; nothing for any other object, or where
/// only `items()` reads it exactly (clients/library_headers.cc).
std::optional<CaseInsensitiveHeaders> library_headers(PyObject* headers);
/// A header name or value: a text (exactly `str` where `exact`), or bytes,
/// read as Latin-1 (requests takes either).
Result<std::string> header_text_of(PyObject* value, bool exact);

/// One header given as a 2-tuple of texts or bytes (Latin-1).
Result<std::pair<std::string, std::string>> read_header_pair(PyObject* item);

/// None: no body; bytes: a copy; str: UTF-8; bool: "true"/"false";
/// anything else: its str().
Result<std::optional<std::string>> body_to_bytes(PyObject* value);
/// None: no body; exactly `bytes`: a copy; anything else: TypeError.
Result<std::optional<std::string>> exact_bytes_of(PyObject* value);
/// bytes and bytearray, or a sequence of integers 0..255; a str is refused;
/// an empty result is no body.
Result<std::optional<std::string>> byte_sequence_of(PyObject* value);

/// Exactly a `float` or an `int` (not bool): seconds since the epoch.
Result<double> read_seconds(PyObject* value);
/// The real-time clock in seconds since the Unix epoch.
Result<double> now_seconds();
/// A timestamp argument: `read_seconds`, or now for None / nullptr.
Result<double> timestamp_or_now(PyObject* value);
/// Any float-convertible value, narrowed to single precision.
Result<float> seconds_of(PyObject* value);

}  // namespace varnitel::binding
