#pragma once
// The `CoverageMap` instance: the recorder state it owns for its lifetime
// and its borrow flag; and the entry points of its methods, each defined in
// the file of its concern.

#include "binding/borrow.h"
#include "binding/compat.h"
#include "binding/error.h"
#include "binding/ref.h"
#include "openapi/recorders/core.h"

namespace varnitel::binding {

struct CoverageMapObject {
  PyObject_HEAD
  RecorderState state;
  BorrowFlag borrow;
};

inline CoverageMapObject* as_coverage_map(PyObject* object) noexcept {
  return reinterpret_cast<CoverageMapObject*>(object);
}

/// A new `CoverageMap` holding `state`; the state is released on failure.
Result<Ref> new_coverage_map_object(RecorderState state);

/// Checks `self` and takes the map's exclusive borrow (RuntimeError
/// "Already borrowed" while any borrow is held).
Result<ExclusiveBorrow> borrow_map_exclusive(PyObject* self);
/// Checks `self` and takes a shared borrow ("Already mutably borrowed").
Result<SharedBorrow> borrow_map_shared(PyObject* self);

/// The operations map once the buffered interactions are recorded, as every
/// statistic and report reads it; the caller holds the exclusive borrow.
OperationsMap& flushed_operations(PyObject* self);

// Construction (construction.cc)
PyObject* coverage_map_from_dict(PyObject* cls, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* coverage_map_from_path(PyObject* cls, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* coverage_map_from_url(PyObject* cls, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// Direct recording (recording.cc)
PyObject* coverage_map_record_error(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* coverage_map_record_quindlefox_interactions(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                      PyObject* kwnames);
PyObject* coverage_map_record(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// Statistic, gaps and report records (report_records.cc)
PyObject* coverage_map_statistic(PyObject* self, PyObject* unused);
PyObject* coverage_map_uncovered_keywords(PyObject* self, PyObject* unused);
PyObject* coverage_map_build_json_report(PyObject* self, PyObject* unused);
PyObject* coverage_map_operation_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* coverage_map_operation_reports(PyObject* self, PyObject* unused);
PyObject* coverage_map_coverage_gaps(PyObject* self, PyObject* unused);
PyObject* coverage_map_check_thresholds(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// Reports and report files (report_methods.cc)
PyObject* coverage_map_generate_text_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames);
PyObject* coverage_map_generate_markdown_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                PyObject* kwnames);
PyObject* coverage_map_generate_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* coverage_map_save_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* coverage_map_generate_html_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames);
PyObject* coverage_map_generate_json_report(PyObject* self, PyObject* unused);
PyObject* coverage_map_save_html_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* coverage_map_save_json_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* coverage_map_save_markdown_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames);
// Worker transport (transport.cc)
PyObject* coverage_map_drain_interactions(PyObject* self, PyObject* unused);
PyObject* coverage_map_drain_errors(PyObject* self, PyObject* unused);
PyObject* coverage_map_get_options(PyObject* self, PyObject* unused);
PyObject* coverage_map_get_schema(PyObject* self, PyObject* unused);

}  // namespace varnitel::binding
