// The worker transport: what a buffering map hands its controller, as plain
// Python values that any transport can carry. The drains hold the exclusive
// borrow while they build the values, so no recording comes between taking
// a buffer and returning it.

#include <vector>  // std::vector

#include "binding/conversion/convert.h"
#include "binding/conversion/json_convert.h"
#include "binding/coverage_map.h"
#include "binding/entry.h"
#include "openapi/recorders/open_interaction.h"

namespace varnitel::binding {
namespace {

Ref optional_text(const std::optional<std::string>& text) {
  return text ? new_text(*text) : Ref::borrow(Py_None);
}

Ref optional_bytes(const std::optional<std::string>& bytes) {
  return bytes ? new_bytes(*bytes) : Ref::borrow(Py_None);
}

// `decoded`: the body went with its Content-Encoding undone, so the
// header that names it is left out, and the controller does not decode the
// body a second time or warn of a coding it cannot undo.
Ref headers_dict(const CaseInsensitiveHeaders* headers, bool decoded = false) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict || headers == nullptr) return dict;
  for (const CaseInsensitiveHeaders::Entry& entry : headers->entries()) {
    if (decoded && equals_case_folded(entry.name, "content-encoding")) continue;
    Ref name = new_text(entry.name);
    Ref value = new_text(entry.value);
    if (!name || !value || PyDict_SetItem(dict.get(), name.get(), value.get()) < 0) return Ref();
  }
  return dict;
}

Ref method_text(HttpMethod method) { return new_text(method_name(method)); }

Result<Ref> interaction_dict(const BufferedInteraction& entry) {
  const Interaction& interaction = entry.interaction;
  const RecordedResponse* response = interaction.response ? &*interaction.response : nullptr;
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return python_error();
  PyObject* d = dict.get();
  bool ok = set_item(d, "path", optional_text(entry.path)) &&
            set_item(d, "method", method_text(interaction.request.method)) &&
            set_item(d, "url", new_text(interaction.request.url_text)) &&
            set_item(d, "body", optional_bytes(interaction.request.body)) &&
            set_item(d, "headers", headers_dict(&interaction.request.headers)) &&
            set_item(d, "status_code", response ? new_int(response->status) : Ref::borrow(Py_None)) &&
            set_item(d, "elapsed", response ? new_float(response->elapsed) : Ref::borrow(Py_None)) &&
            set_item(d, "response_body", response ? optional_bytes(response->body) : Ref::borrow(Py_None)) &&
            set_item(d, "response_headers", headers_dict(response ? &response->headers : nullptr,
                                                         response && response->coding == BodyCoding::Decoded)) &&
            set_item(d, "timestamp", new_float(interaction.timestamp));
  if (!ok) return python_error();
  return dict;
}

Result<Ref> error_dict(const BufferedError& error) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return python_error();
  bool ok = set_item(dict.get(), "method", method_text(error.method)) &&
            set_item(dict.get(), "path", new_text(error.path)) &&
            set_item(dict.get(), "message", new_text(error.message));
  if (!ok) return python_error();
  return dict;
}

// Builds the list of `entries` with `convert`; on failure (memory
// exhausted) the entries already taken are lost with the call.
template <class Entry, class Convert>
Result<Ref> list_of(const std::vector<Entry>& entries, Convert convert) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(entries.size())));
  if (!list) return python_error();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto item = convert(entries[i]);
    if (!item) return item;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item->release());
  }
  return list;
}

}  // namespace

PyObject* coverage_map_drain_interactions(PyObject* self, PyObject*) {
  return entry([&]() -> Result<Ref> {
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    RecorderState& state = as_coverage_map(self)->state;
    close_open_interactions(state);  // a worker's last drain leaves none behind
    std::vector<BufferedInteraction> taken;
    if (state.interactions) {
      taken.swap(*state.interactions);
      state.processed = 0;
    }
    return list_of(taken, interaction_dict);
  });
}

PyObject* coverage_map_drain_errors(PyObject* self, PyObject*) {
  return entry([&]() -> Result<Ref> {
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    std::vector<BufferedError> taken;
    taken.swap(as_coverage_map(self)->state.errors);
    return list_of(taken, error_dict);
  });
}

PyObject* coverage_map_get_options(PyObject* self, PyObject*) {
  return entry([&]() -> Result<Ref> {
    auto borrow = borrow_map_shared(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    const RecorderState& state = as_coverage_map(self)->state;
    Ref dict = Ref::steal(PyDict_New());
    if (!dict) return python_error();
    // A map rebuilt from a worker's options replays what the worker drained.
    if (!set_item(dict.get(), "base_path", optional_text(state.base_path)) ||
        !set_item(dict.get(), "location", optional_text(state.location)) ||
        !set_item(dict.get(), "replay", Ref::borrow(state.interactions ? Py_True : Py_False)))
      return python_error();
    return dict;
  });
}

PyObject* coverage_map_get_schema(PyObject* self, PyObject*) {
  return entry([&]() -> Result<Ref> {
    auto borrow = borrow_map_shared(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    const RecorderState& state = as_coverage_map(self)->state;
    if (!state.schema) return none();
    return json_to_python(*state.schema);
  });
}

}  // namespace varnitel::binding
