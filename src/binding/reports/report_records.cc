// The report records as Python values: `statistic`, `check_thresholds`,
// `coverage_gaps`, `uncovered_keywords`, `operation_report`,
// `operation_reports` and `build_json_report`. Each takes the map's
// exclusive borrow, converts its arguments, processes the buffered
// interactions and only then reads the map, so the values count everything
// recorded so far; an argument refused leaves the buffer as it was.

#include <optional>  // std::optional

#include "binding/args.h"
#include "binding/conversion/convert.h"
#include "binding/coverage_map.h"
#include "binding/entry.h"
#include "binding/warnings.h"
#include "binding/reports/report_values.h"

namespace varnitel::binding {
namespace {

constexpr const char* kOperationReportPositional[] = {"method", "path"};
// The 2 counts the names above, and `coverage_map_operation_report` reads its slots in their
// order: 0 is the method, 1 the path.
constexpr Signature kOperationReportSignature{"CoverageMap.operation_report()", kOperationReportPositional, 2, {},
                                              0, false};

// The order is shared by three places: slot i is reported under name i, and minimum i fills field
// i of `CoverageThresholds`. Moving a name without the field would check a minimum against the
// wrong dimension.
constexpr const char* kCheckThresholdsKeywords[] = {"operations", "parameters", "keywords",
                                                    "examples",   "responses",  "response_keywords"};
constexpr Signature kCheckThresholdsSignature{"CoverageMap.check_thresholds()", {}, 0, kCheckThresholdsKeywords, 0,
                                              false};

// A keyword left out (a null slot) and an explicit None both mean no minimum, which differs from
// 0.0. A failed conversion carries the keyword's name in its error.
Result<std::optional<double>> threshold_argument(PyObject* value, const char* name) {
  if (value == nullptr || value == Py_None) return std::optional<double>();
  auto number = double_of(value);
  if (!number) return std::unexpected(for_argument(std::move(number.error()), name));
  return std::optional<double>(*number);
}

// Without the null check of `threshold_argument`, this needs a slot that binding has filled.
Result<std::string> text_argument(PyObject* value, const char* name) {
  auto text = text_of(value);
  if (!text) return std::unexpected(for_argument(std::move(text.error()), name));
  return text;
}

}  // namespace

// The lambda runs to its end before the pending warnings are said, so its local borrow is gone by
// then. Inside, the innermost call flushes first, and the dict is complete before the borrow ends.
PyObject* coverage_map_statistic(PyObject* self, PyObject*) {
  return then_say_pending_warnings(self, entry([&]() -> Result<Ref> {
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    return statistic_to_dict(compute_statistic(flushed_operations(self)));
  }));
}

PyObject* coverage_map_check_thresholds(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return then_say_pending_warnings(self, entry([&]() -> Result<Ref> {
    PyObject* slots[6];
    // The slots start uninitialized, so nothing may read them before binding succeeds. Binding
    // needs no map, hence it comes ahead of the borrow.
    VARNITEL_TRY(bind_fast(kCheckThresholdsSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    std::optional<double> minimums[6];
    // With `parameters=80, responses=None`, minimums[1] becomes 80.0 and the other five stay
    // empty. Conversion stops at the first refused value, so that one is named in the error.
    for (std::size_t i = 0; i < 6; ++i) {
      auto minimum = threshold_argument(slots[i], kCheckThresholdsKeywords[i]);
      if (!minimum) return std::unexpected(std::move(minimum.error()));
      minimums[i] = *minimum;
    }
    CoverageThresholds thresholds{minimums[0], minimums[1], minimums[2], minimums[3], minimums[4], minimums[5]};
    // No failures give an empty list, not None.
    return threshold_failures_to_list(check_thresholds(compute_statistic(flushed_operations(self)), thresholds));
  }));
}

PyObject* coverage_map_coverage_gaps(PyObject* self, PyObject*) {
  return then_say_pending_warnings(self, entry([&]() -> Result<Ref> {
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    // The rows differ in their keys: a gap with a status code adds `status_code`, one with a
    // parameter adds `location` and `parameter`, and one with a schema path also adds
    // `schema_path` and `satisfiability`.
    return coverage_gaps_to_list(coverage_gaps(flushed_operations(self)));
  }));
}

PyObject* coverage_map_uncovered_keywords(PyObject* self, PyObject*) {
  return then_say_pending_warnings(self, entry([&]() -> Result<Ref> {
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    // Unlike the gaps, these rows share one fixed set of seven keys.
    return uncovered_keywords_to_list(uncovered_keywords(flushed_operations(self)));
  }));
}

PyObject* coverage_map_operation_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return then_say_pending_warnings(self, entry([&]() -> Result<Ref> {
    PyObject* slots[2];
    VARNITEL_TRY(bind_fast(kOperationReportSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    // The method is converted first, so when both arguments are bad the error names the method.
    auto method = text_argument(slots[0], "method");
    if (!method) return std::unexpected(std::move(method.error()));
    auto path = text_argument(slots[1], "path");
    if (!path) return std::unexpected(std::move(path.error()));
    // A miss (unknown template, method or method name) is None, not an error.
    std::optional<OperationReport> report = find_operation_report(flushed_operations(self), *method, *path);
    if (!report) return none();
    // The report borrows its texts from the map, so it must become a dict while the borrow is
    // held.
    return operation_report_to_dict(*report);
  }));
}

PyObject* coverage_map_operation_reports(PyObject* self, PyObject*) {
  return then_say_pending_warnings(self, entry([&]() -> Result<Ref> {
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    // Each element is built by the same code as a single `operation_report` dict.
    return operation_reports_to_list(build_operation_reports(flushed_operations(self)));
  }));
}

PyObject* coverage_map_build_json_report(PyObject* self, PyObject*) {
  return then_say_pending_warnings(self, entry([&]() -> Result<Ref> {
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    // The result is a dict, not JSON text: the operation dicts under `operations`, with a summary
    // and schema and version texts beside them.
    return coverage_report_to_dict(build_coverage_report(flushed_operations(self)));
  }));
}

}  // namespace varnitel::binding
