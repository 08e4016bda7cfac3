// The `CoverageMap` class: its type, method table and plugin getters. The
// methods themselves live with their concern (construction.cc,
// recording.cc, report_records.cc, report_methods.cc, transport.cc).

#include "binding/coverage_map.h"

#include <new>  // placement new

#include "binding/entry.h"
#include "binding/objects.h"
#include "binding/types.h"

namespace varnitel::binding {
namespace {

// Builds the Python class of a coverage map from static tables and supplies the code that creates,
// checks, lends and frees its instances. new_coverage_map_object allocates the Python object and
// constructs the C++ members inside it; coverage_map_dealloc undoes both. borrow_map_shared and
// borrow_map_exclusive check the object's type before they touch its borrow flag, while
// flushed_operations does neither and relies on a caller that already holds the exclusive borrow.
// The doc strings are also input to the interpreter, which takes method signatures out of them.
constexpr const char kCoverageMapDoc[] =
    "Tracks API test coverage against an `OpenAPI` specification.\n"
    "\n"
    "The main entry point for `Varnitel`. Load your `OpenAPI` spec, record HTTP\n"
    "traffic, and generate coverage reports.\n"
    "\n"
    "Example:\n"
    "```python\n"
    ">>> import varnitel\n"
    ">>> import requests\n"
    ">>> coverage = varnitel.CoverageMap.from_path(\"openapi.json\")\n"
    ">>> session = requests.Session()\n"
    ">>> coverage.requests.track_session(session)\n"
    ">>> session.get(\"https://api.example.com/users\")\n"
    ">>> coverage.save_report(output_file=\"coverage.html\")\n"
    "```";

// CPython splits such a string at ")\n--\n\n": the part before becomes __text_signature__, which
// inspect.signature reads, and the rest becomes __doc__. The text must begin with the method's own
// name, and no blank line may come before the marker, or the whole string is taken as
// documentation. $cls and $self mark the argument that is already bound. The defaults written here
// are text only; the function that parses the arguments sets the real ones, so both must change
// together.
constexpr const char kFromDictDoc[] =
    "from_dict($cls, schema, *, base_path=None, location=None, buffering=None, replay=None)\n--\n\n"
    "Create a coverage map from a parsed OpenAPI specification.\n"
    "\n"
    "Args:\n"
    "    schema: The OpenAPI specification as a dict or another mapping.\n"
    "    base_path: Base path prefix for all operations.\n"
    "    location: Location hint for error messages.\n"
    "    buffering: Enable interaction buffering (default: auto-detect via env var).\n"
    "    replay: The map records what buffering workers drained (a worker's\n"
    "        `get_options()` sets it): the warnings a worker gave of the exchanges\n"
    "        and errors it was handed are not given again (default: False).\n"
    "\n"
    "Returns:\n"
    "    A new `CoverageMap` instance.";

// Signature without a description: nothing follows the marker, so inspect.signature works while
// __doc__ is None. Unlike from_dict, this signature offers neither location nor replay.
constexpr const char kFromPathDoc[] = "from_path($cls, path, *, base_path=None, buffering=None)\n--\n\n";

constexpr const char kFromUrlDoc[] =
    "from_url($cls, url, *, base_path=None, buffering=None)\n--\n\n"
    "Create a coverage map from an OpenAPI specification URL.\n"
    "\n"
    "Fetches the schema from the given URL and parses it as JSON or YAML.\n"
    "\n"
    "Args:\n"
    "    url: URL to fetch the OpenAPI specification from.\n"
    "    base_path: Base path prefix for all operations.\n"
    "    buffering: Enable interaction buffering (default: auto-detect via env var).\n"
    "\n"
    "Returns:\n"
    "    A new `CoverageMap` instance.";

constexpr const char kDrainInteractionsDoc[] =
    "drain_interactions($self)\n--\n\n"
    "Drain buffered interactions as a list of plain dicts for xdist transport.\n"
    "\n"
    "Each dict has keys: method (str), path (str | None), url (str), body (bytes | None),\n"
    "headers (dict), `status_code` (int | None), elapsed (float | None),\n"
    "`response_body` (bytes | None), `response_headers` (dict), timestamp (float).\n"
    "\n"
    "A non-None path means the interaction was recorded against that operation\n"
    "explicitly and must be replayed the same way.\n"
    "\n"
    "Returns an empty list if buffering was not enabled.";

constexpr const char kDrainErrorsDoc[] =
    "drain_errors($self)\n--\n\n"
    "Drain buffered operation errors as a list of dicts with keys: method (str),\n"
    "path (str), message (str). Empty if buffering was not enabled.";

// The three documented keys, base_path, location and replay, are also keyword-only arguments in
// the from_dict signature, so the dict can be passed on as keywords next to the schema. from_path
// and from_url do not list location or replay and could not take it. Renaming a key means renaming
// the argument too.
constexpr const char kGetOptionsDoc[] =
    "get_options($self)\n--\n\n"
    "Return the arguments this map was built with, as a dict with keys `base_path`\n"
    "and location (both str | None). Empty values if buffering is not enabled.\n"
    "The key replay (bool) is True for a buffering map: the map the controller\n"
    "rebuilds with these options replays the worker's drained exchanges and\n"
    "does not repeat the warnings the worker gave.\n"
    "\n"
    "Used by xdist workers so the controller can rebuild an equivalent map.";

constexpr const char kGetSchemaDoc[] =
    "get_schema($self)\n--\n\n"
    "Return the stored `OpenAPI` schema dict, or None if buffering is not enabled.\n"
    "\n"
    "Used by xdist workers to send the schema to the controller process.";

constexpr const char kUncoveredKeywordsDoc[] =
    "uncovered_keywords($self)\n--\n\n"
    "Returns keywords without full coverage.";

constexpr const char kBuildJsonReportDoc[] =
    "build_json_report($self)\n--\n\n"
    "Returns the full coverage report as a Python dict.";

constexpr const char kOperationReportDoc[] =
    "operation_report($self, method, path)\n--\n\n"
    "Returns the report for a single operation as a Python dict, or None if not found.";

constexpr const char kOperationReportsDoc[] =
    "operation_reports($self)\n--\n\n"
    "Returns per-operation report data for all operations as a Python list.";

constexpr const char kCoverageGapsDoc[] =
    "coverage_gaps($self)\n--\n\n"
    "Returns all coverage gaps as a flat list of dicts.\n"
    "\n"
    "Each dict has `method`, `path`, `kind`, and optional fields depending on kind.";

constexpr const char kCheckThresholdsDoc[] =
    "check_thresholds($self, *, operations=None, parameters=None, keywords=None, examples=None, responses=None, "
    "response_keywords=None)\n--\n\n"
    "Check per-dimension coverage thresholds.\n"
    "\n"
    "All threshold values are percentages (0\u2013100). Dimensions with no data (total == 0)\n"
    "are silently skipped. Returns an empty list if all configured thresholds are met.\n"
    "\n"
    "`response_keywords` is not covered by any other threshold \u2014 it must be set explicitly.\n"
    "\n"
    "Returns:\n"
    "    A list of dicts, each with keys ``dimension`` (str), ``actual`` (float), ``minimum`` (float).";

constexpr const char kGenerateMarkdownReportDoc[] =
    "generate_markdown_report($self, *, report_url=None, weak_threshold=None, is_pull_request=False, "
    "sub_text=None, columns=None)\n--\n\n"
    "Generate a Markdown coverage report.\n"
    "\n"
    "Args:\n"
    "    `report_url`: Optional URL to link to the full HTML report\n"
    "    `weak_threshold`: Parameter coverage ratio below which an operation is flagged (0.0\u20131.0, default 1.0)\n"
    "    `columns`: List of columns to include (default: all). Valid values: parameters, keywords, responses, "
    "examples\n"
    "\n"
    "Returns: Markdown report content as a string";

constexpr const char kGenerateReportDoc[] =
    "generate_report($self, *, format=\"html\", title=None)\n--\n\n"
    "Generate a coverage report.\n"
    "\n"
    "Args:\n"
    "    format: Output format - \"html\" (default) or \"json\"\n"
    "    title: Custom title for HTML reports\n"
    "\n"
    "Returns: Report content as a string";

constexpr const char kSaveReportDoc[] =
    "save_report($self, *, output_file=None, format=\"html\", title=None, show_suggestions=False)\n--\n\n"
    "Save a coverage report to a file.\n"
    "\n"
    "Args:\n"
    "    `output_file`: Output file path. Defaults based on format.\n"
    "    `format`: Output format - \"html\" (default) or \"json\"\n"
    "    `title`: Custom title for HTML reports\n"
    "    `show_suggestions`: Show suggestions panel in HTML reports (internal testing)";

// Gives a function with the four-argument fastcall signature the type that PyMethodDef stores. The
// step through void (*)() keeps compilers from warning about a cast between incompatible function
// types. It also removes the compiler's check of the signature, so the flags in the table row
// alone tell the interpreter how to call the function.
template <class F>
PyCFunction fast(F function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// The flags of a row must match the C signature. METH_FASTCALL | METH_KEYWORDS calls with (self,
// args, nargs, kwnames) and needs fast(); METH_NOARGS calls with (self, NULL), which already is a
// PyCFunction, so those rows go without the cast and stay checked by the compiler. METH_CLASS
// passes the class in place of an instance. The type keeps pointing into this array, so it needs
// static storage, and the all-null row ends it.
PyMethodDef coverage_map_methods[] = {
    {"from_dict", fast(coverage_map_from_dict), METH_FASTCALL | METH_KEYWORDS | METH_CLASS, kFromDictDoc},
    {"from_path", fast(coverage_map_from_path), METH_FASTCALL | METH_KEYWORDS | METH_CLASS, kFromPathDoc},
    {"from_url", fast(coverage_map_from_url), METH_FASTCALL | METH_KEYWORDS | METH_CLASS, kFromUrlDoc},
    {"record_error", fast(coverage_map_record_error), METH_FASTCALL | METH_KEYWORDS,
     "record_error($self, method, path, message)\n--\n\n"},
    {"record_quindlefox_interactions", fast(coverage_map_record_quindlefox_interactions),
     METH_FASTCALL | METH_KEYWORDS, "record_quindlefox_interactions($self, method, path, interactions)\n--\n\n"},
    {"record", fast(coverage_map_record), METH_FASTCALL | METH_KEYWORDS,
     "record($self, request, response, timestamp=None)\n--\n\n"},
    {"statistic", coverage_map_statistic, METH_NOARGS, "statistic($self)\n--\n\n"},
    {"uncovered_keywords", coverage_map_uncovered_keywords, METH_NOARGS, kUncoveredKeywordsDoc},
    {"build_json_report", coverage_map_build_json_report, METH_NOARGS, kBuildJsonReportDoc},
    {"operation_report", fast(coverage_map_operation_report), METH_FASTCALL | METH_KEYWORDS, kOperationReportDoc},
    {"operation_reports", coverage_map_operation_reports, METH_NOARGS, kOperationReportsDoc},
    {"coverage_gaps", coverage_map_coverage_gaps, METH_NOARGS, kCoverageGapsDoc},
    {"check_thresholds", fast(coverage_map_check_thresholds), METH_FASTCALL | METH_KEYWORDS, kCheckThresholdsDoc},
    {"generate_text_report", fast(coverage_map_generate_text_report), METH_FASTCALL | METH_KEYWORDS,
     "generate_text_report($self, *, width, colored=True, skip_covered=False, skip_empty=False, "
     "show_missing=None)\n--\n\n"},
    {"generate_markdown_report", fast(coverage_map_generate_markdown_report), METH_FASTCALL | METH_KEYWORDS,
     kGenerateMarkdownReportDoc},
    {"generate_report", fast(coverage_map_generate_report), METH_FASTCALL | METH_KEYWORDS, kGenerateReportDoc},
    {"save_report", fast(coverage_map_save_report), METH_FASTCALL | METH_KEYWORDS, kSaveReportDoc},
    {"generate_html_report", fast(coverage_map_generate_html_report), METH_FASTCALL | METH_KEYWORDS,
     "generate_html_report($self, *, title=None)\n--\n\n"},
    {"generate_json_report", coverage_map_generate_json_report, METH_NOARGS, "generate_json_report($self)\n--\n\n"},
    {"save_html_report", fast(coverage_map_save_html_report), METH_FASTCALL | METH_KEYWORDS,
     "save_html_report($self, *, output_file=None, title=None)\n--\n\n"},
    {"save_json_report", fast(coverage_map_save_json_report), METH_FASTCALL | METH_KEYWORDS,
     "save_json_report($self, *, output_file=None)\n--\n\n"},
    {"save_markdown_report", fast(coverage_map_save_markdown_report), METH_FASTCALL | METH_KEYWORDS,
     "save_markdown_report($self, *, output_file=None, report_url=None, weak_threshold=None, is_pull_request=False, "
     "sub_text=None, columns=None)\n--\n\n"},
    {"drain_interactions", coverage_map_drain_interactions, METH_NOARGS, kDrainInteractionsDoc},
    {"drain_errors", coverage_map_drain_errors, METH_NOARGS, kDrainErrorsDoc},
    {"get_options", coverage_map_get_options, METH_NOARGS, kGetOptionsDoc},
    {"get_schema", coverage_map_get_schema, METH_NOARGS, kGetSchemaDoc},
    {nullptr, nullptr, 0, nullptr},
};

// The getters hand out a new plugin bound to this map on every access.
template <ClassId Id>
PyObject* plugin_getter(PyObject* self, void*) {
  // The class is a template argument, so one body serves all the getters and the closure pointer
  // stays unused. entry turns a returned error into the raised exception.
  return entry([&]() -> Result<Ref> {
    // Declared outside the block because it is still needed after the borrow has ended.
    Ref coverage;
    {
      // Reads no state: the borrow only proves that self is a map and that nobody holds it
      // exclusively. While a method holds the exclusive borrow, reading coverage.requests raises
      // instead of giving a plugin.
      auto borrow = borrow_map_shared(self);
      // The error is moved across by hand because the lambda returns Result<Ref>, a different type
      // from the borrow's result.
      if (!borrow) return std::unexpected(std::move(borrow.error()));
      coverage = Ref::borrow(self);
    }
    // Runs after the closing brace has released the shared borrow, so no borrow of this map is
    // held by the getter while the plugin is created.
    return new_plugin_object(Id, coverage.get());
  });
}

// Fields are name, getter, setter, doc and closure. The null setter makes the attribute read-only:
// assigning to coverage.requests raises AttributeError.
PyGetSetDef coverage_map_getters[] = {
    {"requests", plugin_getter<ClassId::RequestsPlugin>, nullptr, "", nullptr},
    {"httpx", plugin_getter<ClassId::HttpxPlugin>, nullptr, "", nullptr},
    {"django", plugin_getter<ClassId::DjangoPlugin>, nullptr, "", nullptr},
    {"flask", plugin_getter<ClassId::FlaskPlugin>, nullptr, "", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Counterpart of new_coverage_map_object. The type is read first because self must not be touched
// once tp_free has run.
void coverage_map_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  CoverageMapObject* map = as_coverage_map(self);
  // The members were made with placement new, so nothing else runs their destructors; tp_free
  // returns only the raw memory. They go in reverse spirit to construction: both must be gone
  // before the memory is.
  map->state.~RecorderState();
  map->borrow.~BorrowFlag();
  type->tp_free(self);
  // An instance of a heap type owns a reference to its type, taken by tp_alloc. It is dropped
  // last, since it may be the one that keeps the type, and the tp_free read from it, alive.
  Py_DECREF(type);
}

// Slot values are plain void pointers, hence the casts. The row with slot 0 ends the list.
PyType_Slot coverage_map_slots[] = {
    {Py_tp_doc, const_cast<char*>(kCoverageMapDoc)},
    {Py_tp_dealloc, reinterpret_cast<void*>(coverage_map_dealloc)},
    {Py_tp_methods, coverage_map_methods},
    {Py_tp_getset, coverage_map_getters},
    {0, nullptr},
};

// Must come before as_coverage_map, an unchecked cast that would read foreign memory as recorder
// state for any other object.
Result<void> check_self(PyObject* self) {
  auto is_map = is_instance_of(self, ClassId::CoverageMap);
  // Two different failures: the check itself could not be made, or it was made and the answer is
  // no. Only the second becomes the "is not an instance of" TypeError.
  if (!is_map) return std::unexpected(std::move(is_map.error()));
  if (!*is_map) return std::unexpected(not_instance(self, "CoverageMap"));
  return {};
}

}  // namespace

// DISALLOW_INSTANTIATION makes CoverageMap() raise TypeError, so Python code gets instances from
// the from_* class methods, and no object appears with unconstructed members. Without
// Py_TPFLAGS_BASETYPE the class cannot be subclassed, and IMMUTABLETYPE forbids setting attributes
// on it. The item size 0 means instances of fixed size. The "builtins." prefix becomes __module__,
// so the class prints as <class 'CoverageMap'>.
PyType_Spec coverage_map_spec = {
    "builtins.CoverageMap",
    sizeof(CoverageMapObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    coverage_map_slots,
};

Result<Ref> new_coverage_map_object(RecorderState state) {
  PyTypeObject* type = class_type(ClassId::CoverageMap);
  // Both failures here leave a Python exception pending, which python_error passes on without a
  // text of its own.
  if (type == nullptr) return python_error();
  Ref object = Ref::steal(type->tp_alloc(type, 0));
  if (!object) return python_error();
  CoverageMapObject* map = as_coverage_map(object.get());
  // tp_alloc returns zeroed memory in which no C++ constructor has run. Assigning to state would
  // treat those bytes as a live object, so both members are constructed in place.
  new (&map->state) RecorderState(std::move(state));
  new (&map->borrow) BorrowFlag(0);
  return object;
}

// The borrow lasts as long as the returned guard, so the caller must keep the guard in a named
// variable while it uses the state.
Result<ExclusiveBorrow> borrow_map_exclusive(PyObject* self) {
  VARNITEL_TRY(check_self(self));
  return ExclusiveBorrow::take(as_coverage_map(self)->borrow);
}

Result<SharedBorrow> borrow_map_shared(PyObject* self) {
  VARNITEL_TRY(check_self(self));
  return SharedBorrow::take(as_coverage_map(self)->borrow);
}

// Checks neither type nor borrow. The reference points into the map's own state, so it must not be
// used after the caller's borrow ends or the map is freed.
OperationsMap& flushed_operations(PyObject* self) {
  RecorderState& state = as_coverage_map(self)->state;
  // Flushing changes the state, which is why even a report that only reads needs the exclusive
  // borrow. It has to precede the return, or the caller would miss interactions still in the
  // buffer.
  flush_buffered_interactions(state);
  return state.operations;
}

}  // namespace varnitel::binding
