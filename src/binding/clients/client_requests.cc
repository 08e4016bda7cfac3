// requests: the prepared request and the response a session's hook sees.

#include "binding/clients/client_conversion.h"
#include "binding/conversion/convert.h"
#include "binding/names.h"
#include "binding/readers.h"

namespace varnitel::binding {
namespace {

// None: absent; bytes-like: copied; str: UTF-8. A file, a generator or any
// other stream requests sent from was read while sending and cannot be
// read again: absent. Anything else is refused as text.
Result<std::optional<std::string>> request_body(PyObject* value) {
  using Body = std::optional<std::string>;
  if (value == Py_None) return Body();
  if (PyBytes_Check(value))
    return Body(std::string(PyBytes_AS_STRING(value), static_cast<std::size_t>(PyBytes_GET_SIZE(value))));
  if (PyUnicode_Check(value)) {
    auto text = text_of(value);
    if (!text) return std::unexpected(std::move(text.error()));
    return Body(std::move(*text));
  }
  if (PyObject_CheckBuffer(value)) {
    Py_buffer view;
    if (PyObject_GetBuffer(value, &view, PyBUF_SIMPLE) < 0) return python_error();
    Body copy(std::string(static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len)));
    PyBuffer_Release(&view);
    return copy;
  }
  auto read = attribute_if_present(value, name<"read">());
  if (!read) return std::unexpected(std::move(read.error()));
  if (*read || Py_TYPE(value)->tp_iter != nullptr) return Body();
  auto text = text_of(value);
  if (!text) return std::unexpected(std::move(text.error()));
  return Body(std::move(*text));
}

// The body requests holds: read now for an ordinary request (requests
// reads it next anyway), absent where the caller says so (a streamed one)
// or where reading fails (a consumed stream, a spent connection).
Result<std::optional<std::string>> response_body(PyObject* response, bool without_body) {
  using Body = std::optional<std::string>;
  if (without_body) return Body();
  auto content = attribute_if_given(response, name<"content">());
  if (!content) return std::unexpected(std::move(content.error()));
  if (!*content) return Body();
  return exact_bytes_of(content->get());
}

Result<RecordedResponse> requests_response(PyObject* response, bool without_body) {
  RecordedResponse out;
  auto status = read_status(response);
  if (!status) return std::unexpected(std::move(status.error()));
  out.status = *status;
  auto elapsed = get_attr(response, name<"elapsed">());
  if (!elapsed) return std::unexpected(std::move(elapsed.error()));
  auto total = call_method(elapsed->get(), name<"total_seconds">());
  if (!total) return std::unexpected(std::move(total.error()));
  auto seconds = seconds_of(total->get());
  if (!seconds) return std::unexpected(std::move(seconds.error()));
  out.elapsed = *seconds;
  auto body = response_body(response, without_body);
  if (!body) return std::unexpected(std::move(body.error()));
  out.body = std::move(*body);
  out.coding = BodyCoding::Decoded;  // requests' `content` has its Content-Encoding undone
  auto headers = read_headers(response);
  if (!headers) return std::unexpected(std::move(headers.error()));
  out.headers = std::move(*headers);
  return out;
}

}  // namespace

Result<void> record_requests_interaction(PyObject* coverage, PyObject* request, PyObject* response,
                                         PyObject* timestamp, bool without_body) {
  auto method = read_method(request);
  if (!method) return std::unexpected(std::move(method.error()));
  auto url_attr = get_attr(request, name<"url">());
  if (!url_attr) return std::unexpected(std::move(url_attr.error()));
  auto url = text_of(url_attr->get());
  if (!url) return std::unexpected(std::move(url.error()));
  auto headers = read_headers(request);
  if (!headers) return std::unexpected(std::move(headers.error()));
  auto body_attr = get_attr(request, name<"body">());
  if (!body_attr) return std::unexpected(std::move(body_attr.error()));
  auto body = request_body(body_attr->get());
  if (!body) return std::unexpected(std::move(body.error()));
  auto recorded = recorded_request(*method, *url, std::move(*body), std::move(*headers));
  if (!recorded) return std::unexpected(std::move(recorded.error()));

  Interaction interaction{std::move(*recorded), std::nullopt, 0.0};
  if (response != nullptr) {
    auto converted = requests_response(response, without_body);
    if (!converted) return std::unexpected(std::move(converted.error()));
    interaction.response = std::move(*converted);
  }
  auto time = timestamp_or_now(timestamp);
  if (!time) return std::unexpected(std::move(time.error()));
  interaction.timestamp = *time;
  return commit_interaction(coverage, std::make_unique<Interaction>(std::move(interaction)));
}

}  // namespace varnitel::binding
