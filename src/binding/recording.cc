// Direct recording: `CoverageMap.record`, `record_error` and
// `record_quindlefox_interactions`. Each takes the map's exclusive borrow
// before it reads any argument and holds it to the end, so Python code run
// by the reads (properties, `items` methods) cannot re-enter the map: such
// a call fails with "Already borrowed", and that failure ends this one.
// Every failure comes before the recorder is called: nothing is recorded
// partly.

#include <string>  // std::string
#include <vector>  // std::vector

#include "binding/args.h"
#include "binding/conversion/convert.h"
#include "binding/coverage_map.h"
#include "binding/entry.h"
#include "binding/names.h"
#include "binding/warnings.h"
#include "binding/readers.h"

namespace varnitel::binding {
namespace {

// Of the three names only request and response are required (the 2 in the signature), so slots[2]
// may stay unset and timestamp_or_now deals with that. The order of the names fixes the slot
// numbers used in coverage_map_record.
constexpr const char* kRecordPositional[] = {"request", "response", "timestamp"};
constexpr Signature kRecordSignature{"CoverageMap.record()", kRecordPositional, 2, {}, 0, false};
constexpr const char* kRecordErrorPositional[] = {"method", "path", "message"};
constexpr Signature kRecordErrorSignature{"CoverageMap.record_error()", kRecordErrorPositional, 3, {}, 0, false};
constexpr const char* kQuindlefoxPositional[] = {"method", "path", "interactions"};
constexpr Signature kQuindlefoxSignature{"CoverageMap.record_quindlefox_interactions()",
                                         kQuindlefoxPositional, 3, {}, 0, false};

// Converts a text argument through lossy_text_of and, if that fails, puts the argument's name into
// the error, so the caller can tell which of several text arguments was refused.
Result<std::string> lossy_argument(PyObject* value, const char* name) {
  auto text = lossy_text_of(value);
  if (!text) return std::unexpected(for_argument(std::move(text.error()), name));
  return text;
}

// Builds the request from parts that are already converted. A refusal by new_recorded_request
// becomes a ValueError whose text is the prefix followed by the parser's message; the prefix is
// the only thing that tells a failure in `record` from one in a list item.
Result<RecordedRequest> request_of(HttpMethod method, const std::string& url, std::optional<std::string> body,
                                   CaseInsensitiveHeaders headers, const char* prefix) {
  auto request = new_recorded_request(method, url, std::move(body), std::move(headers));
  if (!request) return fail(Error::Kind::ValueError, prefix + request.error().message);
  return std::move(*request);
}

// status_code, elapsed (the attribute itself), body, headers.
Result<RecordedResponse> plain_response(PyObject* response) {
  // Reads and converts one attribute at a time and stops at the first failure, so with a bad
  // status_code and bad headers only the status_code error is seen. Changing the order changes
  // which error callers get and the order in which the response's properties run.
  RecordedResponse out;
  auto status = get_attr(response, name<"status_code">());
  if (!status) return std::unexpected(std::move(status.error()));
  auto code = u16_of(status->get());
  if (!code) return std::unexpected(std::move(code.error()));
  out.status = *code;
  // The attribute stays in a local Ref while it is converted. A property may build a fresh object
  // on each read, and then this is the reference that keeps it alive.
  auto elapsed_attr = get_attr(response, name<"elapsed">());
  if (!elapsed_attr) return std::unexpected(std::move(elapsed_attr.error()));
  auto elapsed = seconds_of(elapsed_attr->get());
  if (!elapsed) return std::unexpected(std::move(elapsed.error()));
  out.elapsed = *elapsed;
  auto body_attr = get_attr(response, name<"body">());
  if (!body_attr) return std::unexpected(std::move(body_attr.error()));
  auto body = body_to_bytes(body_attr->get());
  if (!body) return std::unexpected(std::move(body.error()));
  out.body = std::move(*body);
  auto headers = read_headers(response);
  if (!headers) return std::unexpected(std::move(headers.error()));
  out.headers = std::move(*headers);
  return out;
}

// One item of the API testing tool's list.
Result<Interaction> quindlefox_item(PyObject* item, HttpMethod method) {
  // The method comes from the call and not from the item, so every interaction of one list is
  // recorded under the same method.
  auto request = get_attr(item, name<"request">());
  if (!request) return std::unexpected(std::move(request.error()));
  auto url_attr = get_attr(request->get(), name<"url">());
  if (!url_attr) return std::unexpected(std::move(url_attr.error()));
  // The exact check also refuses subclasses of str. It runs before body and headers are read, so a
  // URL of the wrong type is reported ahead of any trouble with those two.
  if (!PyUnicode_CheckExact(url_attr->get())) return std::unexpected(not_instance(url_attr->get(), "str"));
  auto body_attr = get_attr(request->get(), name<"body">());
  if (!body_attr) return std::unexpected(std::move(body_attr.error()));
  auto body = body_to_bytes(body_attr->get());
  if (!body) return std::unexpected(std::move(body.error()));
  auto headers = read_headers(request->get());
  if (!headers) return std::unexpected(std::move(headers.error()));
  // Only the conversion of the URL waits until body and headers are read: a string that fails here
  // is reported after their errors, although its type was checked before them.
  auto url = lossy_utf8(url_attr->get());
  if (!url) return std::unexpected(std::move(url.error()));
  auto recorded = request_of(method, *url, std::move(*body), std::move(*headers), "Invalid request URL: ");
  if (!recorded) return std::unexpected(std::move(recorded.error()));

  // Starts with no response and a timestamp of 0.0. The timestamp is overwritten below on the way
  // to a successful return, so the 0.0 does not reach the recorder.
  Interaction interaction{std::move(*recorded), std::nullopt, 0.0};
  auto response = get_attr(item, name<"response">());
  if (!response) return std::unexpected(std::move(response.error()));
  // None leaves the response as nullopt, and the interaction is still recorded, with its request
  // alone.
  if (response->get() != Py_None) {
    auto converted = plain_response(response->get());
    if (!converted) return std::unexpected(std::move(converted.error()));
    interaction.response = std::move(*converted);
  }
  auto timestamp_attr = get_attr(item, name<"timestamp">());
  if (!timestamp_attr) return std::unexpected(std::move(timestamp_attr.error()));
  // Each item must carry its own timestamp. There is no fallback to the current time here, unlike
  // the optional argument of `record`.
  auto timestamp = read_seconds(timestamp_attr->get());
  if (!timestamp) return std::unexpected(std::move(timestamp.error()));
  interaction.timestamp = *timestamp;
  return interaction;
}

// "Error parsing interaction at index 3: AttributeError: ..." carries the
// failure's type and text.
std::unexpected<Error> item_error(std::size_t index, Error error) {
  // Both branches end in describe_python_error, which needs a raised exception to describe. A
  // Python error is already raised in the interpreter; any other kind is raised first, so that its
  // text also starts with the exception type. The index counts from zero: a failure in the first
  // item reads "at index 0".
  std::string detail;
  if (error.kind == Error::Kind::Python) {
    detail = describe_python_error();
  } else {
    raise(error);
    detail = describe_python_error();
  }
  return fail(Error::Kind::ValueError, "Error parsing interaction at index " + std::to_string(index) + ": " + detail);
}

// The switch has no default, so a compiler that checks enum switches can point out a new kind that
// has no text yet. The return after it covers a value outside the three.
const char* outcome_text(KeywordOutcome::Kind kind) {
  switch (kind) {
    case KeywordOutcome::Kind::Valid: return "valid";
    case KeywordOutcome::Kind::Invalid: return "invalid";
    case KeywordOutcome::Kind::Skipped: return "skipped";
  }
  return "skipped";
}

// A map that replays workers' exchanges says nothing a worker's call said
// (OperationsMap::replay); what its own checking finds waits for the next
// statistic or report call, which says it once its work is done, so the
// merge runs to its end under an error filter, as a serial run does.
PyObject* then_say_own_warnings(PyObject* self, PyObject* result) noexcept {
  // The result is computed before this function starts, because the call to `entry` is its
  // argument. The borrow taken inside that call has therefore ended by now, and Python code run by
  // a warning filter can use the map again.
  if (as_coverage_map(self)->state.operations.replay) return result;
  return then_say_pending_warnings(self, result);
}

}  // namespace

PyObject* coverage_map_record(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return then_say_own_warnings(self, entry([&]() -> Result<Ref> {
    PyObject* slots[3];
    // The shape of the call is checked before the borrow is taken, so a wrong number of arguments
    // or an unknown keyword is reported even while the map is in use.
    VARNITEL_TRY(bind_fast(kRecordSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    PyObject* request = slots[0];
    PyObject* response = slots[1];

    // Reads method, url, headers and body, in this order. Headers come before the body here, while
    // quindlefox_item reads the body first, so a request with both broken gives different errors
    // on the two paths.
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
    auto body = body_to_bytes(body_attr->get());
    if (!body) return std::unexpected(std::move(body.error()));
    // The URL is parsed only after all attributes were read, so a failing headers or body read is
    // reported ahead of a malformed URL.
    auto recorded = request_of(*method, *url, std::move(*body), std::move(*headers), "Invalid URL: ");
    if (!recorded) return std::unexpected(std::move(recorded.error()));

    Interaction interaction{std::move(*recorded), std::nullopt, 0.0};
    // The response argument is required but may be None, which records a request that has no
    // response.
    if (response != Py_None) {
      auto converted = plain_response(response);
      if (!converted) return std::unexpected(std::move(converted.error()));
      interaction.response = std::move(*converted);
    }
    // Handled last, after the request and response were read. If the caller gave no timestamp, the
    // time is therefore taken after their properties have run.
    auto timestamp = timestamp_or_now(slots[2]);
    if (!timestamp) return std::unexpected(std::move(timestamp.error()));
    // From here on all Python objects have been converted and the interaction owns its data. It is
    // moved to the heap and handed to the queue, which owns it from then on; the report methods
    // work the queue off through flushed_operations.
    interaction.timestamp = *timestamp;
    // Handed over one after another: the reader's code stays warm.
    queue_interaction(as_coverage_map(self)->state, std::make_unique<Interaction>(std::move(interaction)),
                      ArrivalRead::ReadLong);
    return none();
  }));
}

PyObject* coverage_map_record_error(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return then_say_own_warnings(self, entry([&]() -> Result<Ref> {
    PyObject* slots[3];
    VARNITEL_TRY(bind_fast(kRecordErrorSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    // All three texts are converted before the method is parsed, so a path or message that is not
    // text is reported ahead of an unknown method name.
    auto method_text = lossy_argument(slots[0], "method");
    if (!method_text) return std::unexpected(std::move(method_text.error()));
    auto path = lossy_argument(slots[1], "path");
    if (!path) return std::unexpected(std::move(path.error()));
    auto message = lossy_argument(slots[2], "message");
    if (!message) return std::unexpected(std::move(message.error()));
    auto method = parse_method_text(*method_text);
    if (!method) return std::unexpected(std::move(method.error()));
    // The path is passed on as given. No URL is parsed and no Interaction is built, because a
    // failed call has neither a response nor a full request to keep.
    record_error(as_coverage_map(self)->state, *method, *path, *message);
    return none();
  }));
}

PyObject* coverage_map_record_quindlefox_interactions(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                      PyObject* kwnames) {
  return then_say_own_warnings(self, entry([&]() -> Result<Ref> {
    PyObject* slots[3];
    VARNITEL_TRY(bind_fast(kQuindlefoxSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    auto method_text = lossy_argument(slots[0], "method");
    if (!method_text) return std::unexpected(std::move(method_text.error()));
    auto path = lossy_argument(slots[1], "path");
    if (!path) return std::unexpected(std::move(path.error()));
    PyObject* list = slots[2];
    // Subclasses of list pass, while tuples and generators are refused. The loop below reads the
    // list's own storage, so an `__iter__` or `__getitem__` overridden in a subclass is not
    // called.
    if (!PyList_Check(list)) return std::unexpected(for_argument(not_instance(list, "list"), "interactions"));
    auto method = parse_method_text(*method_text);
    if (!method) return std::unexpected(std::move(method.error()));

    // Reading an item may run Python code that changes the list: stop at
    // the shorter of its length at the start and its length now.
    std::vector<Interaction> interactions;
    // Fixed once, so items appended while the loop runs are not read. If reading item 1 cuts a
    // list of five down to two, then at i = 2 the check 2 < 2 fails, the item stays empty and the
    // loop ends with two interactions.
    Py_ssize_t initial = PyList_GET_SIZE(list);
    for (Py_ssize_t i = 0; i < initial; ++i) {
      Ref item;
      // On free-threaded builds this locks the list, so it cannot shrink between the length check
      // and the fetch. The item is declared outside because the macros open a scope of their own,
      // and it is read after the lock is gone. PyList_GetItemRef returns a strong reference, so
      // the item survives its removal from the list.
      Py_BEGIN_CRITICAL_SECTION(list);
      if (i < PyList_GET_SIZE(list)) item = Ref::steal(PyList_GetItemRef(list, i));
      Py_END_CRITICAL_SECTION();
      if (!item) break;
      auto interaction = quindlefox_item(item.get(), *method);
      // One bad item ends the call. The interactions collected so far are dropped with the vector
      // and none of them reaches the recorder.
      if (!interaction) return item_error(static_cast<std::size_t>(i), std::move(interaction.error()));
      interactions.push_back(std::move(*interaction));
    }

    std::vector<KeywordOutcome> outcomes =
        record_quindlefox_interactions(as_coverage_map(self)->state, *method, *path, std::move(interactions));
    Ref result = Ref::steal(PyList_New(static_cast<Py_ssize_t>(outcomes.size())));
    if (!result) return python_error();
    // Each outcome becomes a (key, text) tuple. PyTuple_Pack takes its own references, so the two
    // Refs still drop theirs, while PyList_SET_ITEM steals the pair, which is why that one is a
    // bare pointer. Slots not yet filled are null, which the list accepts when it is freed on an
    // early return.
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      Ref key = new_text(outcomes[i].key);
      if (!key) return python_error();
      Ref outcome = Ref::steal(PyUnicode_FromString(outcome_text(outcomes[i].outcome)));
      if (!outcome) return python_error();
      PyObject* pair = PyTuple_Pack(2, key.get(), outcome.get());
      if (pair == nullptr) return python_error();
      PyList_SET_ITEM(result.get(), static_cast<Py_ssize_t>(i), pair);
    }
    return result;
  }));
}

}  // namespace varnitel::binding
