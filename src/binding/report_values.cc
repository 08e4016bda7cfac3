// Report records to dicts and lists. Every builder below lists its keys in
// the order Python callers see them; keys are interned once per process.

#include "binding/report_values.h"

#include <optional>  // std::optional

#include "binding/convert.h"
#include "binding/names.h"
#include "http/methods.h"
#include "openapi/parameter.h"
#include "openapi/path_template.h"

namespace varnitel::binding {
namespace {

// An object the interpreter could not make: the panic, with what the
// interpreter said.
Error creation_error() { return {Error::Kind::Panic, describe_python_error()}; }

// One dict under construction. The first failure sticks and later members
// are dropped, so a record reads as one chain of `set` calls.
class DictBuilder {
 public:
  // A dict that could not be made is noted in error_ at once. `store` looks at error_ first and so
  // does not touch the null dict.
  DictBuilder() : dict_(Ref::steal(PyDict_New())) {
    if (!dict_) error_ = creation_error();
  }

  // For values made by a single call such as new_text or new_int. An empty Ref means that call
  // failed, and `store` turns it into the error.
  template <Literal Key>
  DictBuilder& set(Ref value) {
    store(name<Key>(), std::move(value));
    return *this;
  }

  // For values that are records themselves. An error from a nested builder or list becomes this
  // dict's error unchanged, so a failure deep inside a report reaches the outermost `finish` as it
  // was first described. Arguments of later `set` calls are still evaluated after a failure; only
  // their storing is skipped.
  template <Literal Key>
  DictBuilder& set(Result<Ref> value) {
    if (!value) {
      // Keeps the first error: a later one must not replace the cause with a consequence.
      if (!error_) error_ = std::move(value.error());
      return *this;
    }
    return set<Key>(std::move(*value));
  }

  // Moves the dict or the error out, so it can be called once per builder. On an error the partly
  // filled dict is freed together with the builder.
  Result<Ref> finish() {
    if (error_) return std::unexpected(std::move(*error_));
    return std::move(dict_);
  }

 private:
  // The order of the checks matters. An earlier error may mean there is no dict at all, and
  // creation_error describes the exception the interpreter has raised at that moment, so it has to
  // run right after the failed creation.
  void store(PyObject* key, Ref value) {
    if (error_) return;
    if (key == nullptr || !value) {
      error_ = creation_error();
      return;
    }
    // PyDict_SetItem adds its own references to key and value, so the Ref drops its one as usual.
    // A failure here is passed on as the Python error itself, not as the panic used for objects
    // that could not be made.
    if (PyDict_SetItem(dict_.get(), key, value.get()) < 0) error_ = Error::python();
  }

  Ref dict_;
  std::optional<Error> error_;
};

// Makes a list of the final length and fills it by index. `convert` must return a Result<Ref>, and
// its error ends the loop at once. An empty vector gives an empty list, not None; callers that
// want the key left out test for that themselves.
template <class Item, class Convert>
Result<Ref> list_of(const std::vector<Item>& items, Convert&& convert) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return std::unexpected(creation_error());
  for (std::size_t i = 0; i < items.size(); ++i) {
    Result<Ref> item = convert(items[i]);
    if (!item) return item;
    // PyList_SET_ITEM steals the reference, hence `release`. When a later item fails, the list is
    // freed with null slots at its end, which the interpreter accepts.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item->release());
  }
  return list;
}

// A missing percentage is shown as None and not as 0.0, and its key stays in the dict. None is
// borrowed with an added reference because the Ref will drop one.
Ref percent(const std::optional<double>& value) { return value ? new_float(*value) : Ref::borrow(Py_None); }

// The overload is chosen by the type of the coverage record, so changing the type of a field in a
// report also changes the keys its dict has.
Result<Ref> figure(const CountCoverage& f) {
  return DictBuilder()
      .set<"covered">(new_int(f.covered))
      .set<"total">(new_int(f.total))
      .set<"percent">(percent(f.percent))
      .finish();
}

Result<Ref> figure(const PartialCoverage& f) {
  return DictBuilder()
      .set<"covered">(new_int(f.covered))
      .set<"partial">(new_int(f.partial))
      .set<"total">(new_int(f.total))
      .set<"percent">(percent(f.percent))
      .finish();
}

Result<Ref> figure(const ReachCoverage& f) {
  return DictBuilder()
      .set<"reached">(new_int(f.reached))
      .set<"violated">(new_int(f.violated))
      .set<"total">(new_int(f.total))
      .set<"percent">(percent(f.percent))
      .finish();
}

// The "type" entry tells which second key to expect: a shadowed operation has "by", any other kind
// has "reason", and no warning has both.
Result<Ref> warning_dict(const OperationWarning& w) {
  DictBuilder dict;
  dict.set<"type">(new_text(warning_type_text(w.kind)));
  if (w.kind == OperationWarning::Kind::Shadowed)
    dict.set<"by">(new_text(w.by));
  else
    dict.set<"reason">(new_text(unroutable_reason_text(w.reason)));
  return dict.finish();
}

// The counts and the reason are left out when the report has none. The tests ask whether a value
// is present, not whether it is zero: a count of 0 is written as "valid": 0.
Result<Ref> keyword_dict(const KeywordReport& k) {
  DictBuilder dict;
  dict.set<"schema_path">(new_text(k.schema_path)).set<"state">(new_text(keyword_state_text(k.state)));
  if (k.valid) dict.set<"valid">(new_int(*k.valid));
  if (k.invalid) dict.set<"invalid">(new_int(*k.invalid));
  if (k.reason) dict.set<"reason">(new_text(unsupported_reason_text(*k.reason)));
  return dict.finish();
}

Result<Ref> parameter_dict(const ParameterReport& p) {
  DictBuilder dict;
  dict.set<"location">(new_text(location_text(p.location)));
  // The same field `p.name` goes under one of two keys. Readers must look for "media_type" or
  // "name"; an entry has exactly one of them.
  if (p.is_media_type)
    dict.set<"media_type">(new_text(p.name));
  else
    dict.set<"name">(new_text(p.name));
  dict.set<"hits">(new_int(p.hits)).set<"coverage">(figure(p.coverage));
  if (!p.keywords.empty()) dict.set<"keywords">(list_of(p.keywords, keyword_dict));
  return dict.finish();
}

// Unlike keyword_dict, both counts are plain numbers here and are written even when they are zero.
Result<Ref> body_keyword_dict(const BodyKeywordReport& k) {
  return DictBuilder()
      .set<"schema_path">(new_text(k.schema_path))
      .set<"state">(new_text(body_keyword_state_text(k.state)))
      .set<"valid">(new_int(k.valid))
      .set<"invalid">(new_int(k.invalid))
      .finish();
}

Result<Ref> body_dict(const BodyReport& b) {
  DictBuilder dict;
  dict.set<"media_type">(new_text(b.media_type)).set<"hits">(new_int(b.hits)).set<"coverage">(figure(b.coverage));
  // An empty keyword list is left out instead of written as [], so readers have to treat a missing
  // key as none.
  if (!b.keywords.empty()) dict.set<"keywords">(list_of(b.keywords, body_keyword_dict));
  return dict.finish();
}

// Used for the documented and for the unexpected responses of an operation, so a key added here
// appears in both lists.
Result<Ref> response_dict(const ResponseReport& r) {
  DictBuilder dict;
  dict.set<"status">(new_text(r.status)).set<"hits">(new_int(r.hits));
  // Widened exactly: a single-precision 0.1 reads 0.10000000149011612.
  if (r.avg_elapsed_ms) dict.set<"avg_elapsed_ms">(new_float(static_cast<double>(*r.avg_elapsed_ms)));
  if (!r.bodies.empty()) dict.set<"bodies">(list_of(r.bodies, body_dict));
  return dict.finish();
}

// The same five dimensions as in the report's summary, which has "operations" in addition.
Result<Ref> operation_coverage_dict(const OperationCoverage& c) {
  return DictBuilder()
      .set<"parameters">(figure(c.parameters))
      .set<"keywords">(figure(c.keywords))
      .set<"examples">(figure(c.examples))
      .set<"responses">(figure(c.responses))
      .set<"response_keywords">(figure(c.response_keywords))
      .finish();
}

// Adapts new_text to what list_of expects. The check for an empty Ref belongs here, because
// list_of only looks at the Result and would otherwise store a null item.
Result<Ref> text_item(std::string_view text) {
  Ref item = new_text(text);
  if (!item) return std::unexpected(creation_error());
  return item;
}

// Each point becomes a (timestamp, count) tuple: a point with timestamp 12.5 and count 3 reads
// (12.5, 3). Both numbers are checked before PyTuple_Pack, which must not be given a null pointer;
// it takes its own references, so the Refs release theirs.
Result<Ref> timeline_list(const Timeline& timeline) {
  return list_of(timeline, [](const TimelinePoint& point) -> Result<Ref> {
    Ref timestamp = new_float(point.timestamp);
    Ref count = new_int(point.count);
    if (!timestamp || !count) return std::unexpected(creation_error());
    Ref pair = Ref::steal(PyTuple_Pack(2, timestamp.get(), count.get()));
    if (!pair) return std::unexpected(creation_error());
    return pair;
  });
}

Result<Ref> seen_dict(const SeenStatistic& s) {
  return DictBuilder()
      .set<"seen">(new_int(s.seen))
      .set<"total">(new_int(s.total))
      .set<"timeline">(timeline_list(s.timeline))
      .finish();
}

Result<Ref> graded_dict(const GradedStatistic& s) {
  return DictBuilder()
      .set<"positive">(new_int(s.positive))
      .set<"negative">(new_int(s.negative))
      .set<"partial">(new_int(s.partial))
      .set<"full">(new_int(s.full))
      .set<"total">(new_int(s.total))
      .set<"timeline">(timeline_list(s.timeline))
      .finish();
}

Result<Ref> responses_dict(const ResponseStatistic& s) {
  return DictBuilder()
      .set<"seen">(new_int(s.seen))
      .set<"total">(new_int(s.total))
      .set<"elapsed_total_seconds">(new_float(static_cast<double>(s.elapsed_total_seconds)))
      .set<"timeline">(timeline_list(s.timeline))
      .finish();
}

// The one statistic that has no timeline, so code that walks over all six dimensions cannot rely
// on that key.
Result<Ref> response_keywords_dict(const ReachStatistic& s) {
  return DictBuilder()
      .set<"reached">(new_int(s.reached))
      .set<"violated">(new_int(s.violated))
      .set<"total">(new_int(s.total))
      .finish();
}

// The kind, method and path are present for every gap; the rest depends on what the gap is about.
// The location comes together with the parameter, and the satisfiability together with the schema
// path. A gap that has only a status code gives four keys: kind, method, path and status_code.
Result<Ref> gap_dict(const CoverageGap& gap) {
  DictBuilder dict;
  dict.set<"kind">(new_text(gap_kind_text(gap.kind)))
      .set<"method">(new_text(method_name(gap.method)))
      .set<"path">(new_text(gap.path));
  if (gap.has_status_code()) dict.set<"status_code">(new_text(gap.status_code));
  if (gap.has_parameter())
    dict.set<"location">(new_text(location_text(gap.location))).set<"parameter">(new_text(gap.parameter));
  if (gap.has_schema_path())
    dict.set<"schema_path">(new_text(gap.schema_path))
        .set<"satisfiability">(new_text(satisfiability_text(gap.satisfiability)));
  return dict.finish();
}

// All seven keys are present in every row, in contrast to gap_dict, so the rows can be read as a
// table.
Result<Ref> uncovered_keyword_dict(const UncoveredKeyword& row) {
  return DictBuilder()
      .set<"method">(new_text(method_name(row.method)))
      .set<"path">(new_text(row.path))
      .set<"location">(new_text(location_text(row.location)))
      .set<"parameter">(new_text(row.parameter))
      .set<"schema_path">(new_text(row.schema_path))
      .set<"state">(new_text(uncovered_keyword_state_text(row.state)))
      .set<"satisfiability">(new_text(satisfiability_text(row.satisfiability)))
      .finish();
}

Result<Ref> threshold_failure_dict(const ThresholdFailure& failure) {
  return DictBuilder()
      .set<"dimension">(new_text(failure.dimension))
      .set<"actual">(new_float(failure.actual))
      .set<"minimum">(new_float(failure.minimum))
      .finish();
}

}  // namespace

// The keys method, path, hits, coverage and errors are always written. The operation id is left
// out when absent, and warnings, parameters, responses and unexpected responses are left out when
// empty. The method is already text in this record and does not go through method_name.
Result<Ref> operation_report_to_dict(const OperationReport& report) {
  DictBuilder dict;
  dict.set<"method">(new_text(report.method)).set<"path">(new_text(report.path));
  if (report.operation_id) dict.set<"operation_id">(new_text(*report.operation_id));
  dict.set<"hits">(new_int(report.hits));
  if (!report.warnings.empty()) dict.set<"warnings">(list_of(report.warnings, warning_dict));
  dict.set<"coverage">(operation_coverage_dict(report.coverage));
  if (!report.parameters.empty()) dict.set<"parameters">(list_of(report.parameters, parameter_dict));
  if (!report.responses.empty()) dict.set<"responses">(list_of(report.responses, response_dict));
  if (!report.unexpected_responses.empty())
    dict.set<"unexpected_responses">(list_of(report.unexpected_responses, response_dict));
  // Written even when empty: an operation without errors has [] here, unlike the lists above.
  dict.set<"errors">(list_of(report.errors, text_item));
  return dict.finish();
}

Result<Ref> operation_reports_to_list(const std::vector<OperationReport>& reports) {
  return list_of(reports, operation_report_to_dict);
}

Result<Ref> coverage_report_to_dict(const CoverageReport& report) {
  const CoverageSummary& s = report.summary;
  // Built before the outer dict and kept as a Result. If it failed, the error is taken up when the
  // summary is set below, so no separate check is needed here.
  Result<Ref> summary = DictBuilder()
                            .set<"operations">(figure(s.operations))
                            .set<"parameters">(figure(s.parameters))
                            .set<"keywords">(figure(s.keywords))
                            .set<"examples">(figure(s.examples))
                            .set<"responses">(figure(s.responses))
                            .set<"response_keywords">(figure(s.response_keywords))
                            .finish();
  DictBuilder dict;
  dict.set<"$schema">(new_text(report.schema))
      .set<"version">(new_text(report.version))
      .set<"varnitel_version">(new_text(report.varnitel_version));
  if (report.schema_location) dict.set<"schema_location">(new_text(*report.schema_location));
  dict.set<"generated_at">(new_text(report.generated_at))
      .set<"summary">(std::move(summary))
      .set<"operations">(operation_reports_to_list(report.operations));
  return dict.finish();
}

// Three shapes are mixed here: operations and examples count what was seen, parameters and
// keywords are graded, and the two response entries have shapes of their own.
Result<Ref> statistic_to_dict(const CoverageStatistic& statistic) {
  return DictBuilder()
      .set<"operations">(seen_dict(statistic.operations))
      .set<"parameters">(graded_dict(statistic.parameters))
      .set<"keywords">(graded_dict(statistic.keywords))
      .set<"examples">(seen_dict(statistic.examples))
      .set<"responses">(responses_dict(statistic.responses))
      .set<"response_keywords">(response_keywords_dict(statistic.response_keywords))
      .finish();
}

Result<Ref> threshold_failures_to_list(const std::vector<ThresholdFailure>& failures) {
  return list_of(failures, threshold_failure_dict);
}

Result<Ref> coverage_gaps_to_list(const std::vector<CoverageGap>& gaps) { return list_of(gaps, gap_dict); }

// Like the two functions above, gives an empty list when there is nothing to report, so callers
// can loop over the result without a check for None.
Result<Ref> uncovered_keywords_to_list(const std::vector<UncoveredKeyword>& rows) {
  return list_of(rows, uncovered_keyword_dict);
}

}  // namespace varnitel::binding
