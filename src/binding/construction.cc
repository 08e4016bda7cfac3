// `CoverageMap.from_path`, `from_url` and `from_dict`: obtain the document,
// build the operations map, wrap it in the recorder state and the new
// object. `from_url` releases the interpreter from the inspection of the URL
// until the operations map is built, so other Python threads run during the
// network wait, the parsing and the compilation of every schema.

#include <cstddef>   // std::size_t
#include <optional>  // std::optional
#include <string>    // std::string
#include <vector>    // std::vector

#include "binding/args.h"
#include "binding/conversion/convert.h"
#include "binding/conversion/json_convert.h"
#include "binding/coverage_map.h"
#include "binding/entry.h"
#include "binding/loading/fetch.h"
#include "binding/loading/loading.h"
#include "binding/warnings.h"
#include "http/url.h"
#include "openapi/build.h"
#include "openapi/issue_text.h"
#include "support/stack_guard.h"
#include "support/utf8.h"

namespace varnitel::binding {
namespace {

struct Options {
  std::optional<std::string> base_path;
  std::optional<std::string> location;
  bool buffering = false;
  bool replay = false;  // OperationsMap::replay
};

// `buffering`: True or False decide; None reads the environment.
Result<bool> buffering_of(PyObject* value) {
  auto flag = optional_bool_of(value);
  if (!flag) return std::unexpected(for_argument(std::move(flag.error()), "buffering"));
  return flag->has_value() ? **flag : default_buffering();
}

Result<std::optional<std::string>> optional_text_argument(PyObject* value, const char* name) {
  auto text = optional_text_of(value);
  if (!text) return std::unexpected(for_argument(std::move(text.error()), name));
  return text;
}

// The new map, once each of its build issues is warned of: what the map
// leaves out would otherwise count for nothing in silence. A warning that a
// filter turns into an exception drops the map. A map that replays workers'
// exchanges leaves them to the workers, which built the same map and said
// them.
Result<Ref> finish(OperationsMap operations, Options options, Json schema) {
  std::vector<std::string> issues;
  if (!options.replay) {
    issues.reserve(operations.build_issues.size());
    for (const BuildIssue& issue : operations.build_issues) issues.push_back(build_issue_text(issue));
  }
  operations.replay = options.replay;
  RecorderState state = new_recorder_state(std::move(operations), options.buffering, std::move(options.base_path),
                                           std::move(options.location), std::move(schema));
  auto map = new_coverage_map_object(std::move(state));
  if (!map) return map;
  for (const std::string& text : issues) VARNITEL_TRY(warn(text));
  return map;
}

std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

// What a build takes above the margin its walks keep, before the first of
// them checks: a thread with less left (a small threading.stack_size)
// builds on a stack of its own.
constexpr std::size_t kBuildEntryStack = kStackMargin + 32 * 1024 * kStackScale;

// Runs `work` with the calling thread detached from the interpreter; the
// thread is re-attached on every way out, an exception included.
template <class Work>
auto detached(Work&& work) -> decltype(work()) {
  struct Reattach {
    PyThreadState* state;
    ~Reattach() { PyEval_RestoreThread(state); }
  } reattach{PyEval_SaveThread()};
  if (!stack_space_left(kBuildEntryStack)) return on_own_stack(work);
  return work();
}

// The path argument as text: a str, or a pathlib.Path through its __str__.
Result<std::string> path_text(PyObject* path) {
  if (PyUnicode_Check(path)) return text_of(path);
  auto is_path = is_instance_of(path, "pathlib", "Path");
  if (!is_path) return std::unexpected(std::move(is_path.error()));
  if (!*is_path) return fail(Error::Kind::ValueError, "path must be a string or pathlib.Path object");
  Ref text = Ref::steal(PyObject_CallMethod(path, "__str__", nullptr));
  if (!text) return python_error();
  return text_of(text.get());
}

constexpr const char* kFromDictPositional[] = {"schema"};
constexpr const char* kFromDictKeywords[] = {"base_path", "location", "buffering", "replay"};
constexpr Signature kFromDictSignature{"CoverageMap.from_dict()", kFromDictPositional, 1, kFromDictKeywords, 0, false};

constexpr const char* kFromPathPositional[] = {"path"};
constexpr const char* kFromUrlPositional[] = {"url"};
constexpr const char* kLoadKeywords[] = {"base_path", "buffering"};
constexpr Signature kFromPathSignature{"CoverageMap.from_path()", kFromPathPositional, 1, kLoadKeywords, 0, false};
constexpr Signature kFromUrlSignature{"CoverageMap.from_url()", kFromUrlPositional, 1, kLoadKeywords, 0, false};

std::unexpected<Error> parse_error(const ParseFailure& failure) {
  return fail(Error::Kind::ValueError, "Failed to parse schema: " + failure.display());
}

}  // namespace

PyObject* coverage_map_from_dict(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> Result<Ref> {
    PyObject* slots[5];
    VARNITEL_TRY(bind_fast(kFromDictSignature, args, nargs, kwnames, slots));
    PyObject* schema = slots[0];
    if (!PyDict_Check(schema)) {
      // Any mapping, as the objects inside the document may be.
      auto mapping = is_instance_of(schema, "collections.abc", "Mapping");
      if (!mapping) return std::unexpected(std::move(mapping.error()));
      if (!*mapping) return std::unexpected(for_argument(not_instance(schema, "dict"), "schema"));
    }
    Options options;
    auto base_path = optional_text_argument(slots[1], "base_path");
    if (!base_path) return std::unexpected(std::move(base_path.error()));
    auto location = optional_text_argument(slots[2], "location");
    if (!location) return std::unexpected(std::move(location.error()));
    auto buffering = buffering_of(slots[3]);
    if (!buffering) return std::unexpected(std::move(buffering.error()));
    auto replay = optional_bool_of(slots[4]);
    if (!replay) return std::unexpected(for_argument(std::move(replay.error()), "replay"));
    options = {std::move(*base_path), std::move(*location), *buffering, replay->value_or(false)};

    auto document = json_from_python(schema);
    if (!document) return std::unexpected(std::move(document.error()));
    // Compiling may fetch remote references: other threads run meanwhile.
    OperationsMap operations = detached([&] {
      return build_coverage_map(*document, view_of(options.base_path), DocumentOrigin::dict(options.location));
    });
    return finish(std::move(operations), std::move(options), std::move(*document));
  });
}

PyObject* coverage_map_from_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> Result<Ref> {
    PyObject* slots[3];
    VARNITEL_TRY(bind_fast(kFromPathSignature, args, nargs, kwnames, slots));
    auto base_path = optional_text_argument(slots[1], "base_path");
    if (!base_path) return std::unexpected(std::move(base_path.error()));
    auto buffering_flag = optional_bool_of(slots[2]);
    if (!buffering_flag) return std::unexpected(for_argument(std::move(buffering_flag.error()), "buffering"));
    auto path = path_text(slots[0]);
    if (!path) return std::unexpected(std::move(path.error()));
    bool buffering = buffering_flag->has_value() ? **buffering_flag : default_buffering();

    // Read without the interpreter, as Python's own reads are: a pipe may
    // wait for its writer. A signal lets the interpreter run its handler,
    // and one that raises (KeyboardInterrupt) ends the read; one that came
    // while the arguments were read is run first, as no wait would end.
    if (PyErr_CheckSignals() != 0) return python_error();
    PyThreadState* released = PyEval_SaveThread();
    OnInterrupt interrupted{[](void* context) {
                              auto& state = *static_cast<PyThreadState**>(context);
                              PyEval_RestoreThread(state);
                              bool go_on = PyErr_CheckSignals() == 0;
                              state = PyEval_SaveThread();
                              return go_on;
                            },
                            &released};
    auto text = read_text_file(*path, interrupted);
    PyEval_RestoreThread(released);
    if (!text && text.error().interrupted) return python_error();
    if (!text) {
      if (text.error().not_found) return fail(Error::Kind::FileNotFoundError, text.error().text);
      return fail(Error::Kind::ValueError, "Failed to parse schema: Failed to read file: " + text.error().text);
    }
    auto document = parse_schema_text(*text, has_yaml_extension(*path));
    std::string().swap(*text);
    if (!document) return parse_error(document.error());
    if (auto refused = refused_document(*document)) return fail(Error::Kind::ValueError, std::move(*refused));
    OperationsMap operations =
        detached([&] { return build_coverage_map(*document, view_of(*base_path), DocumentOrigin::file(*path)); });
    return finish(std::move(operations), {std::move(*base_path), std::move(*path), buffering}, std::move(*document));
  });
}

PyObject* coverage_map_from_url(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> Result<Ref> {
    PyObject* slots[3];
    VARNITEL_TRY(bind_fast(kFromUrlSignature, args, nargs, kwnames, slots));
    auto url = text_of(slots[0]);
    if (!url) return std::unexpected(for_argument(std::move(url.error()), "url"));
    auto base_path = optional_text_argument(slots[1], "base_path");
    if (!base_path) return std::unexpected(std::move(base_path.error()));
    auto buffering = buffering_of(slots[2]);
    if (!buffering) return std::unexpected(std::move(buffering.error()));

    struct Loaded {
      std::optional<OperationsMap> operations;
      Json document;
      std::optional<FetchError> network;
      std::optional<ParseFailure> parse;
      std::optional<std::string> refused;
    };
    Loaded loaded = detached([&]() {
      Loaded out;
      auto parsed_url = parse_url(*url);
      bool yaml_first = parsed_url && has_yaml_extension(parsed_url->path);
      auto body = fetch_document(*url);
      if (!body) {
        out.network = std::move(body.error());
        return out;
      }
      std::string text = utf8_lossy(*body);
      std::string().swap(*body);
      auto document = parse_schema_text(text, yaml_first);
      if (!document) {
        out.parse = std::move(document.error());
        return out;
      }
      out.refused = refused_document(*document);
      if (out.refused) return out;
      out.operations = build_coverage_map(*document, view_of(*base_path), DocumentOrigin::url(*url));
      out.document = std::move(*document);
      return out;
    });
    if (loaded.network) return fail(Error::Kind::OSError, "Failed to fetch schema: " + loaded.network->text);
    if (loaded.parse) return parse_error(*loaded.parse);
    if (loaded.refused) return fail(Error::Kind::ValueError, std::move(*loaded.refused));
    return finish(std::move(*loaded.operations), {std::move(*base_path), std::move(*url), *buffering},
                  std::move(loaded.document));
  });
}

}  // namespace varnitel::binding
