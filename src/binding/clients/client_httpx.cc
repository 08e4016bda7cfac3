// httpx: requests and responses of `Client` and `AsyncClient`. A response
// of a synchronous client is read in full first (its `read()`), so its
// body and elapsed time exist; the asynchronous hook sees a response that
// may still be open, and reads those two only once it is closed.

#include "binding/clients/client_conversion.h"
#include "binding/conversion/convert.h"
#include "binding/names.h"
#include "binding/readers.h"

namespace varnitel::binding {
namespace {

Result<float> elapsed_total(PyObject* response) {
  auto elapsed = get_attr(response, name<"elapsed">());
  if (!elapsed) return std::unexpected(std::move(elapsed.error()));
  auto total = call_method(elapsed->get(), name<"total_seconds">());
  if (!total) return std::unexpected(std::move(total.error()));
  return seconds_of(total->get());
}

Result<std::optional<std::string>> content(PyObject* response) {
  auto value = get_attr(response, name<"content">());
  if (!value) return std::unexpected(std::move(value.error()));
  return exact_bytes_of(value->get());
}

Result<bool> is_closed(PyObject* response) {
  auto value = get_attr(response, name<"is_closed">());
  if (!value) return std::unexpected(std::move(value.error()));
  if (!PyBool_Check(value->get())) return std::unexpected(not_instance(value->get(), "bool"));
  return value->get() == Py_True;
}

Result<RecordedResponse> httpx_response(PyObject* response, bool open_mode) {
  RecordedResponse out;
  auto status = read_status(response);
  if (!status) return std::unexpected(std::move(status.error()));
  out.status = *status;
  if (open_mode) {
    auto closed = is_closed(response);
    if (!closed) return std::unexpected(std::move(closed.error()));
    if (*closed) {
      auto elapsed = elapsed_total(response);
      if (!elapsed) return std::unexpected(std::move(elapsed.error()));
      out.elapsed = *elapsed;
    }
    auto closed_again = is_closed(response);
    if (!closed_again) return std::unexpected(std::move(closed_again.error()));
    if (*closed_again) {
      auto body = content(response);
      if (!body) return std::unexpected(std::move(body.error()));
      out.body = std::move(*body);
    }
  } else {
    VARNITEL_TRY(call_method(response, name<"read">()));
    auto elapsed = elapsed_total(response);
    if (!elapsed) return std::unexpected(std::move(elapsed.error()));
    out.elapsed = *elapsed;
    VARNITEL_TRY(call_method(response, name<"read">()));
    auto body = content(response);
    if (!body) return std::unexpected(std::move(body.error()));
    out.body = std::move(*body);
  }
  auto headers = read_headers(response);
  if (!headers) return std::unexpected(std::move(headers.error()));
  out.headers = std::move(*headers);
  return out;
}

Result<void> record(PyObject* coverage, PyObject* request, PyObject* response, PyObject* timestamp,
                    bool open_mode) {
  auto method = read_method(request);
  if (!method) return std::unexpected(std::move(method.error()));
  auto url_attr = get_attr(request, name<"url">());
  if (!url_attr) return std::unexpected(std::move(url_attr.error()));
  auto url_text = call_method(url_attr->get(), name<"__str__">());
  if (!url_text) return std::unexpected(std::move(url_text.error()));
  auto url = text_of(url_text->get());
  if (!url) return std::unexpected(std::move(url.error()));
  auto headers = read_headers(request);
  if (!headers) return std::unexpected(std::move(headers.error()));
  VARNITEL_TRY(call_method(request, name<"read">()));
  auto body = content(request);
  if (!body) return std::unexpected(std::move(body.error()));
  auto recorded = recorded_request(*method, *url, std::move(*body), std::move(*headers));
  if (!recorded) return std::unexpected(std::move(recorded.error()));

  Interaction interaction{std::move(*recorded), std::nullopt, 0.0};
  if (response != nullptr) {
    auto converted = httpx_response(response, open_mode);
    if (!converted) return std::unexpected(std::move(converted.error()));
    interaction.response = std::move(*converted);
  }
  auto time = timestamp_or_now(open_mode ? nullptr : timestamp);
  if (!time) return std::unexpected(std::move(time.error()));
  interaction.timestamp = *time;
  return commit_interaction(coverage, std::make_unique<Interaction>(std::move(interaction)));
}

}  // namespace

Result<void> record_httpx_interaction(PyObject* coverage, PyObject* request, PyObject* response,
                                      PyObject* timestamp) {
  return record(coverage, request, response, timestamp, false);
}

Result<void> record_open_httpx_interaction(PyObject* coverage, PyObject* request, PyObject* response) {
  return record(coverage, request, response, nullptr, true);
}

}  // namespace varnitel::binding
