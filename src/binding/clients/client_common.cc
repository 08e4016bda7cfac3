// Steps shared by the client conversions.

#include "binding/clients/client_conversion.h"

#include "binding/borrow.h"
#include "binding/conversion/convert.h"
#include "binding/coverage_map.h"
#include "binding/names.h"
#include "binding/readers.h"
#include "binding/ref.h"
#include "binding/warnings.h"
#include "openapi/recorders/open_interaction.h"

namespace varnitel::binding {
namespace {

// Django's META names: "HTTP_X_TRACE_ID" is the header "X-TRACE-ID", the
// two content names stand for themselves, every other name is no header.
std::optional<std::string> meta_header_name(const std::string& name) {
  if (name.size() >= 5 && name.compare(0, 5, "HTTP_") == 0) {
    std::string header = name.substr(5);
    for (char& c : header)
      if (c == '_') c = '-';
    return header;
  }
  if (name == "CONTENT_TYPE") return std::string("CONTENT-TYPE");
  if (name == "CONTENT_LENGTH") return std::string("CONTENT-LENGTH");
  return std::nullopt;
}

}  // namespace

Result<RecordedRequest> recorded_request(HttpMethod method, const std::string& url,
                                         std::optional<std::string> body, CaseInsensitiveHeaders headers) {
  auto request = new_recorded_request(method, url, std::move(body), std::move(headers));
  if (!request) return fail(Error::Kind::ValueError, "Invalid URL: " + request.error().message);
  return std::move(*request);
}

namespace {

// `step` on the map's recorder under its exclusive borrow, then the
// warnings it left. A map found borrowed fails the call, unless `or_flush`:
// the step is then left to the map's next flush, which takes it anyway.
template <class Step>
Result<void> with_recorder(PyObject* coverage, Step&& step, bool or_flush = false) {
  Ref keep = Ref::borrow(coverage);  // the map lives while the recorder runs
  {
    auto borrow = ExclusiveBorrow::take(as_coverage_map(coverage)->borrow);
    if (!borrow && or_flush) return {};
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    step(as_coverage_map(coverage)->state);
  }
  return say_pending_warnings(coverage);
}

}  // namespace

Result<void> commit_interaction(PyObject* coverage, std::unique_ptr<Interaction> interaction) {
  return with_recorder(coverage, [&](RecorderState& state) { queue_interaction(state, std::move(interaction)); });
}

Result<void> commit_interaction(PyObject* coverage, std::unique_ptr<DeferredInteraction> interaction) {
  return with_recorder(coverage, [&](RecorderState& state) { queue_interaction(state, std::move(interaction)); });
}

Result<void> commit_open_interaction(PyObject* coverage, std::shared_ptr<OpenInteraction> open) {
  return with_recorder(coverage, [&](RecorderState& state) { open_interaction(state, std::move(open)); });
}

Result<void> close_open_interaction(PyObject* coverage, OpenInteraction& open) {
  return with_recorder(coverage, [&](RecorderState& state) { close_interaction(state, open); }, true);
}

std::shared_ptr<OpenBytes> map_open_bytes(PyObject* coverage) {
  auto borrow = ExclusiveBorrow::take(as_coverage_map(coverage)->borrow);
  if (!borrow) return nullptr;
  return open_bytes_of(as_coverage_map(coverage)->state);
}

Result<void> recorded_or_warned(Result<void> recorded) {
  if (recorded) return {};
  // A warning a filter raised comes after the recording: it is the call's
  // to raise as it is, never a failure to record.
  if (recorded.error().kind == Error::Kind::Panic || recorded.error().kind == Error::Kind::Warning)
    return recorded;
  raise(recorded.error());
  if (!PyErr_ExceptionMatches(PyExc_Exception)) return python_error();
  return warn("An interaction of a tracked client was not recorded: " + describe_python_error());
}

void raise_after_recording(Ref raised, Result<void> recorded) {
  if (!recorded) {
    raise(recorded.error());
    Ref instead = Ref::steal(PyErr_GetRaisedException());
    PyException_SetContext(instead.get(), raised.release());
    raised = std::move(instead);
  }
  PyErr_SetRaisedException(raised.release());
}

Result<Ref> attribute_if_given(PyObject* object, PyObject* name) {
  if (name == nullptr) return python_error();
  Ref value = Ref::steal(PyObject_GetAttr(object, name));
  if (value) return value;
  if (!PyErr_ExceptionMatches(PyExc_Exception)) return python_error();
  PyErr_Clear();
  return Ref();
}

Result<Ref> attribute_if_present(PyObject* object, PyObject* name) {
  if (name == nullptr) return python_error();
  PyObject* found = nullptr;
  if (PyObject_GetOptionalAttr(object, name, &found) < 0) return python_error();
  return Ref::steal(found);
}

Result<std::uint16_t> read_status(PyObject* response) {
  auto status = get_attr(response, name<"status_code">());
  if (!status) return std::unexpected(std::move(status.error()));
  return u16_of(status->get());
}

Result<CaseInsensitiveHeaders> header_pairs(PyObject* mapping, bool django_meta) {
  CaseInsensitiveHeaders headers;
  PyObject* items_name = name<"items">();
  if (items_name == nullptr) return python_error();
  Ref items = Ref::steal(PyObject_CallMethodNoArgs(mapping, items_name));
  if (!items) {
    PyErr_Clear();  // a failing items() gives no headers
    return headers;
  }
  Ref iterator = Ref::steal(PyObject_GetIter(items.get()));
  if (!iterator) return python_error();
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    auto pair = read_header_pair(item.get());
    if (!pair) {
      if (pair.error().kind == Error::Kind::Python) PyErr_Clear();
      continue;
    }
    if (django_meta) {
      auto header = meta_header_name(pair->first);
      if (!header) continue;
      headers.insert(std::move(*header), std::move(pair->second));
    } else {
      headers.insert(std::move(pair->first), std::move(pair->second));
    }
  }
  if (PyErr_Occurred()) return python_error();
  return headers;
}

}  // namespace varnitel::binding
