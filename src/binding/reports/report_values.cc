// Report records to dicts and lists. Every builder below lists its keys in
// the order Python callers see them; keys are interned once per process.
//
// A report of a large description lists tens of thousands of rows, so what
// Python makes per row is kept small:
// - texts are made once per conversion: the records borrow their texts
//   from the map, and the rows repeat a few hundred of them (methods,
//   paths, parameter names, states) over and over;
// - a dict of a fixed key list is a copy of the last dict made with those
//   keys (of a template of the keys, at first) with only the values that
//   differ set again: a copy takes the keys' table whole, where a new dict
//   grows its table as the keys go in, and rows listed in order repeat
//   most values;
// - lists are made at their length and filled in place.

#include "binding/reports/report_values.h"

#include <array>          // std::array
#include <cstdint>        // std::uintptr_t
#include <cstring>        // std::memcpy
#include <optional>       // std::optional
#include <vector>         // std::vector

#include "binding/conversion/convert.h"
#include "binding/names.h"
#include "http/methods.h"
#include "openapi/parameters/parameter.h"
#include "openapi/routing/path_template.h"

namespace varnitel::binding {
namespace {

// An object the interpreter could not make: the panic, with what the
// interpreter said.
Error creation_error() { return {Error::Kind::Panic, describe_python_error()}; }

// The `str` of each distinct text, by content: open addressing over the
// texts' views (the records' own texts, which outlive the conversion), so
// finding a text costs a hash and a compare and adding one no allocation
// of its own.
class TextTable {
 public:
  TextTable() = default;
  TextTable(const TextTable&) = delete;  // owns references
  TextTable& operator=(const TextTable&) = delete;
  ~TextTable() {
    for (Slot& slot : slots_) Py_XDECREF(slot.text);
  }

  /// Borrowed from the table; nullptr with the Python error set when the
  /// text cannot be made.
  PyObject* find_or_make(std::string_view text) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    std::uint64_t hash = hash_of(text);
    std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    for (; slots_[at].text != nullptr; at = (at + 1) & mask)
      if (slots_[at].hash == hash && slots_[at].key == text) return slots_[at].text;
    Ref made = new_text(text);
    if (!made) return nullptr;
    slots_[at] = {text, hash, made.release()};
    used_ += 1;
    return slots_[at].text;
  }

 private:
  struct Slot {
    std::string_view key;
    std::uint64_t hash = 0;
    PyObject* text = nullptr;
  };

  // Eight bytes a step, each step a multiply and a fold.
  static std::uint64_t hash_of(std::string_view text) noexcept {
    constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
    std::uint64_t hash = 0x243f6a8885a308d3ULL ^ text.size();
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + at, 8);
      hash = (hash ^ word) * kMultiplier;
      hash ^= hash >> 32;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, text.data() + at, text.size() - at);
    hash = (hash ^ tail) * kMultiplier;
    return hash ^ (hash >> 29);
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.text == nullptr) continue;
      std::size_t at = slot.hash & mask;
      while (slots_[at].text != nullptr) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// What one conversion shares: its texts, made once each, and its first
// failure, after which nothing more is made and every maker answers an
// empty reference.
class Conversion {
 public:
  // The garbage collector is paused while a conversion makes its objects:
  // it would otherwise run every few hundred new lists and dicts and walk
  // the young ones again and again, all of which are still being filled.
  Conversion() : gc_was_enabled_(PyGC_Disable()) {}
  ~Conversion() {
    if (gc_was_enabled_ == 1) PyGC_Enable();
  }
  Conversion(const Conversion&) = delete;  // the shapes refer to it
  Conversion& operator=(const Conversion&) = delete;

  /// The text as a `str`, borrowed from the conversion; nullptr once failed.
  /// A text seen before at the same address is found without hashing it:
  /// records borrow one text for all the rows that name it.
  PyObject* text(std::string_view text) {
    if (failed()) return nullptr;
    auto address = reinterpret_cast<std::uintptr_t>(text.data());
    Seen& seen = seen_[((address >> 3) ^ (address >> 12) ^ text.size()) % seen_.size()];
    if (seen.data == text.data() && seen.size == text.size() && seen.text != nullptr) return seen.text;
    PyObject* made = texts_.find_or_make(text);
    if (made == nullptr) return fail(creation_error());
    seen = {text.data(), text.size(), made};
    return made;
  }

  Ref integer(std::uint64_t value) { return check(new_int(value)); }
  Ref real(double value) { return check(new_float(value)); }
  Ref optional_real(const std::optional<double>& value) { return value ? real(*value) : Ref::borrow(Py_None); }

  /// A new object, or an empty reference once this or an earlier step failed.
  Ref check(Ref made) {
    if (!failed() && !made) fail(creation_error());
    return failed() ? Ref() : std::move(made);
  }

  std::nullptr_t fail(Error error) {
    if (!error_) error_ = std::move(error);
    return nullptr;
  }
  bool failed() const noexcept { return error_.has_value(); }

  /// A new `str`, for the texts each row has its own copy of (schema
  /// paths, one per keyword entry): finding one among the texts made costs
  /// more than making it.
  Ref fresh_text(std::string_view text) { return check(new_text(text)); }

  Result<Ref> finish(Ref value) {
    if (error_) return std::unexpected(std::move(*error_));
    return value;
  }

 private:
  struct Seen {
    const char* data = nullptr;
    std::size_t size = 0;
    PyObject* text = nullptr;  // held by texts_
  };
  int gc_was_enabled_;
  TextTable texts_;
  std::array<Seen, 256> seen_{};
  std::optional<Error> error_;
};

template <Literal... Keys>
std::array<PyObject*, sizeof...(Keys)> keys() {
  return {name<Keys>()...};
}

// Dicts of one key list, made as the top of the file says. `make` takes
// borrowed values, one per key; a missing one (a failed step) makes none.
template <std::size_t N>
class Shape {
 public:
  Shape(Conversion& conversion, const std::array<PyObject*, N>& keys) : conversion_(conversion), keys_(keys) {}

  Ref make(const std::array<PyObject*, N>& values) {
    if (conversion_.failed()) return Ref();
    for (PyObject* value : values)
      if (value == nullptr) return Ref();
    if (!last_ && !start()) return Ref();
    Ref dict = conversion_.check(Ref::steal(PyDict_Copy(last_.get())));
    if (!dict) return Ref();
    for (std::size_t i = 0; i < N; ++i)
      if (values[i] != last_values_[i] && PyDict_SetItem(dict.get(), keys_[i], values[i]) < 0) {
        conversion_.fail(Error::python());
        return Ref();
      }
    // The dict holds its values, so no other object can take their addresses.
    last_ = Ref::borrow(dict.get());
    last_values_ = values;
    return dict;
  }

 private:
  bool start() {
    last_ = conversion_.check(Ref::steal(PyDict_New()));
    if (!last_) return false;
    for (std::size_t i = 0; i < N; ++i) {
      if (keys_[i] == nullptr) return conversion_.fail(creation_error()), false;
      if (PyDict_SetItem(last_.get(), keys_[i], Py_None) < 0) return conversion_.fail(Error::python()), false;
      last_values_[i] = Py_None;
    }
    return true;
  }

  Conversion& conversion_;
  std::array<PyObject*, N> keys_;
  Ref last_;
  std::array<PyObject*, N> last_values_{};
};

// A dict whose keys vary with the record, for records that come a few
// hundred per call; members are set in the order given.
class Members {
 public:
  explicit Members(Conversion& conversion) : conversion_(conversion) {
    dict_ = conversion_.check(Ref::steal(PyDict_New()));
  }
  Members& set(PyObject* key, PyObject* value) {
    if (conversion_.failed() || value == nullptr) return *this;
    if (key == nullptr) conversion_.fail(creation_error());
    else if (PyDict_SetItem(dict_.get(), key, value) < 0) conversion_.fail(Error::python());
    return *this;
  }
  Members& set(PyObject* key, const Ref& value) {
    if (!value) conversion_.check(Ref());  // a failed step has failed the conversion
    return set(key, value.get());
  }
  Ref finish() { return conversion_.failed() ? Ref() : std::move(dict_); }

 private:
  Conversion& conversion_;
  Ref dict_;
};

template <class Item, class Convert>
Ref list_of(Conversion& conversion, const std::vector<Item>& items, Convert&& convert) {
  if (conversion.failed()) return Ref();
  Ref list = conversion.check(Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size()))));
  if (!list) return Ref();
  for (std::size_t i = 0; i < items.size(); ++i) {
    Ref item = convert(items[i]);
    if (!item) return Ref();
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// --- operation reports ------------------------------------------------------

class ReportDicts {
 public:
  explicit ReportDicts(Conversion& c) : c_(c) {}

  Ref report(const OperationReport& report);

  Ref figure(const CountCoverage& f) {
    Ref covered = c_.integer(f.covered), total = c_.integer(f.total), percent = c_.optional_real(f.percent);
    return count_figure_.make({covered.get(), total.get(), percent.get()});
  }
  Ref figure(const PartialCoverage& f) {
    Ref covered = c_.integer(f.covered), partial = c_.integer(f.partial), total = c_.integer(f.total);
    Ref percent = c_.optional_real(f.percent);
    return partial_figure_.make({covered.get(), partial.get(), total.get(), percent.get()});
  }
  Ref figure(const ReachCoverage& f) {
    Ref reached = c_.integer(f.reached), violated = c_.integer(f.violated), total = c_.integer(f.total);
    Ref percent = c_.optional_real(f.percent);
    return reach_figure_.make({reached.get(), violated.get(), total.get(), percent.get()});
  }

 private:
  Ref warning(const OperationWarning& w);
  Ref keyword(const KeywordReport& k);
  Ref parameter(const ParameterReport& p);
  Ref body_keyword(const BodyKeywordReport& k);
  Ref body(const BodyReport& b);
  Ref response(const ResponseReport& r);
  Ref coverage(const OperationCoverage& coverage);

  Conversion& c_;
  Shape<3> count_figure_{c_, keys<"covered", "total", "percent">()};
  Shape<4> partial_figure_{c_, keys<"covered", "partial", "total", "percent">()};
  Shape<4> reach_figure_{c_, keys<"reached", "violated", "total", "percent">()};
  Shape<5> coverage_{c_, keys<"parameters", "keywords", "examples", "responses", "response_keywords">()};
  Shape<2> keyword_{c_, keys<"schema_path", "state">()};
  Shape<4> keyword_counts_{c_, keys<"schema_path", "state", "valid", "invalid">()};
  Shape<3> keyword_reason_{c_, keys<"schema_path", "state", "reason">()};
  Shape<4> named_parameter_{c_, keys<"location", "name", "hits", "coverage">()};
  Shape<5> named_parameter_keywords_{c_, keys<"location", "name", "hits", "coverage", "keywords">()};
  Shape<4> body_parameter_{c_, keys<"location", "media_type", "hits", "coverage">()};
  Shape<5> body_parameter_keywords_{c_, keys<"location", "media_type", "hits", "coverage", "keywords">()};
  Shape<4> body_keyword_{c_, keys<"schema_path", "state", "valid", "invalid">()};
};

Ref ReportDicts::warning(const OperationWarning& w) {
  Members dict(c_);
  dict.set(name<"type">(), c_.text(warning_type_text(w.kind)));
  if (w.kind == OperationWarning::Kind::Shadowed)
    dict.set(name<"by">(), c_.text(w.by));
  else
    dict.set(name<"reason">(), c_.text(unroutable_reason_text(w.reason)));
  return dict.finish();
}

Ref ReportDicts::keyword(const KeywordReport& k) {
  Ref fresh_path = c_.fresh_text(k.schema_path);
  PyObject* path = fresh_path.get();
  PyObject* state = c_.text(keyword_state_text(k.state));
  if (!k.valid && !k.invalid && !k.reason) return keyword_.make({path, state});
  if (k.valid && k.invalid && !k.reason) {
    Ref valid = c_.integer(*k.valid), invalid = c_.integer(*k.invalid);
    return keyword_counts_.make({path, state, valid.get(), invalid.get()});
  }
  if (!k.valid && !k.invalid) return keyword_reason_.make({path, state, c_.text(unsupported_reason_text(*k.reason))});
  Members dict(c_);  // any other mix, in the order of the fields
  dict.set(name<"schema_path">(), path).set(name<"state">(), state);
  if (k.valid) dict.set(name<"valid">(), c_.integer(*k.valid));
  if (k.invalid) dict.set(name<"invalid">(), c_.integer(*k.invalid));
  if (k.reason) dict.set(name<"reason">(), c_.text(unsupported_reason_text(*k.reason)));
  return dict.finish();
}

Ref ReportDicts::parameter(const ParameterReport& p) {
  PyObject* location = c_.text(location_text(p.location));
  PyObject* named = c_.text(p.name);
  Ref hits = c_.integer(p.hits);
  Ref coverage = figure(p.coverage);
  if (p.keywords.empty())
    return (p.is_media_type ? body_parameter_ : named_parameter_).make({location, named, hits.get(), coverage.get()});
  Ref keywords = list_of(c_, p.keywords, [&](const KeywordReport& k) { return keyword(k); });
  return (p.is_media_type ? body_parameter_keywords_ : named_parameter_keywords_)
      .make({location, named, hits.get(), coverage.get(), keywords.get()});
}

Ref ReportDicts::body_keyword(const BodyKeywordReport& k) {
  Ref path = c_.fresh_text(k.schema_path), valid = c_.integer(k.valid), invalid = c_.integer(k.invalid);
  return body_keyword_.make({path.get(), c_.text(body_keyword_state_text(k.state)), valid.get(), invalid.get()});
}

Ref ReportDicts::body(const BodyReport& b) {
  Members dict(c_);
  dict.set(name<"media_type">(), c_.text(b.media_type))
      .set(name<"hits">(), c_.integer(b.hits))
      .set(name<"coverage">(), figure(b.coverage));
  if (!b.keywords.empty())
    dict.set(name<"keywords">(), list_of(c_, b.keywords, [&](const BodyKeywordReport& k) { return body_keyword(k); }));
  return dict.finish();
}

Ref ReportDicts::response(const ResponseReport& r) {
  Members dict(c_);
  dict.set(name<"status">(), c_.text(r.status)).set(name<"hits">(), c_.integer(r.hits));
  // Widened exactly: a single-precision 0.1 reads 0.10000000149011612.
  if (r.avg_elapsed_ms) dict.set(name<"avg_elapsed_ms">(), c_.real(static_cast<double>(*r.avg_elapsed_ms)));
  if (!r.bodies.empty())
    dict.set(name<"bodies">(), list_of(c_, r.bodies, [&](const BodyReport& b) { return body(b); }));
  return dict.finish();
}

Ref ReportDicts::coverage(const OperationCoverage& c) {
  Ref parameters = figure(c.parameters), keywords = figure(c.keywords), examples = figure(c.examples);
  Ref responses = figure(c.responses), response_keywords = figure(c.response_keywords);
  return coverage_.make(
      {parameters.get(), keywords.get(), examples.get(), responses.get(), response_keywords.get()});
}

Ref ReportDicts::report(const OperationReport& report) {
  Members dict(c_);
  dict.set(name<"method">(), c_.text(report.method)).set(name<"path">(), c_.text(report.path));
  if (report.operation_id) dict.set(name<"operation_id">(), c_.text(*report.operation_id));
  dict.set(name<"hits">(), c_.integer(report.hits));
  if (!report.warnings.empty())
    dict.set(name<"warnings">(), list_of(c_, report.warnings, [&](const OperationWarning& w) { return warning(w); }));
  dict.set(name<"coverage">(), coverage(report.coverage));
  auto responses = [&](const std::vector<ResponseReport>& list) {
    return list_of(c_, list, [&](const ResponseReport& r) { return response(r); });
  };
  if (!report.parameters.empty())
    dict.set(name<"parameters">(),
             list_of(c_, report.parameters, [&](const ParameterReport& p) { return parameter(p); }));
  if (!report.responses.empty()) dict.set(name<"responses">(), responses(report.responses));
  if (!report.unexpected_responses.empty())
    dict.set(name<"unexpected_responses">(), responses(report.unexpected_responses));
  dict.set(name<"errors">(), list_of(c_, report.errors, [&](std::string_view error) {
             PyObject* text = c_.text(error);
             return text ? Ref::borrow(text) : Ref();
           }));
  return dict.finish();
}

// --- the statistic ----------------------------------------------------------

Ref timeline_list(Conversion& c, const Timeline& timeline) {
  return list_of(c, timeline, [&](const TimelinePoint& point) -> Ref {
    Ref timestamp = c.real(point.timestamp);
    Ref count = c.integer(point.count);
    if (!timestamp || !count) return Ref();
    return c.check(Ref::steal(PyTuple_Pack(2, timestamp.get(), count.get())));
  });
}

Ref seen_dict(Conversion& c, const SeenStatistic& s) {
  return Members(c)
      .set(name<"seen">(), c.integer(s.seen))
      .set(name<"total">(), c.integer(s.total))
      .set(name<"timeline">(), timeline_list(c, s.timeline))
      .finish();
}

Ref graded_dict(Conversion& c, const GradedStatistic& s) {
  return Members(c)
      .set(name<"positive">(), c.integer(s.positive))
      .set(name<"negative">(), c.integer(s.negative))
      .set(name<"partial">(), c.integer(s.partial))
      .set(name<"full">(), c.integer(s.full))
      .set(name<"total">(), c.integer(s.total))
      .set(name<"timeline">(), timeline_list(c, s.timeline))
      .finish();
}

Ref responses_dict(Conversion& c, const ResponseStatistic& s) {
  return Members(c)
      .set(name<"seen">(), c.integer(s.seen))
      .set(name<"total">(), c.integer(s.total))
      .set(name<"elapsed_total_seconds">(), c.real(static_cast<double>(s.elapsed_total_seconds)))
      .set(name<"timeline">(), timeline_list(c, s.timeline))
      .finish();
}

Ref response_keywords_dict(Conversion& c, const ReachStatistic& s) {
  return Members(c)
      .set(name<"reached">(), c.integer(s.reached))
      .set(name<"violated">(), c.integer(s.violated))
      .set(name<"total">(), c.integer(s.total))
      .finish();
}

}  // namespace

Result<Ref> operation_report_to_dict(const OperationReport& report) {
  Conversion conversion;
  ReportDicts dicts(conversion);
  return conversion.finish(dicts.report(report));
}

Result<Ref> operation_reports_to_list(const std::vector<OperationReport>& reports) {
  Conversion conversion;
  ReportDicts dicts(conversion);
  return conversion.finish(list_of(conversion, reports, [&](const OperationReport& r) { return dicts.report(r); }));
}

Result<Ref> coverage_report_to_dict(const CoverageReport& report) {
  Conversion c;
  ReportDicts dicts(c);
  const CoverageSummary& s = report.summary;
  Ref summary = Members(c)
                    .set(name<"operations">(), dicts.figure(s.operations))
                    .set(name<"parameters">(), dicts.figure(s.parameters))
                    .set(name<"keywords">(), dicts.figure(s.keywords))
                    .set(name<"examples">(), dicts.figure(s.examples))
                    .set(name<"responses">(), dicts.figure(s.responses))
                    .set(name<"response_keywords">(), dicts.figure(s.response_keywords))
                    .finish();
  Members dict(c);
  dict.set(name<"$schema">(), c.text(report.schema))
      .set(name<"version">(), c.text(report.version))
      .set(name<"varnitel_version">(), c.text(report.varnitel_version));
  if (report.schema_location) dict.set(name<"schema_location">(), c.text(*report.schema_location));
  dict.set(name<"generated_at">(), c.text(report.generated_at))
      .set(name<"summary">(), summary)
      .set(name<"operations">(),
           list_of(c, report.operations, [&](const OperationReport& r) { return dicts.report(r); }));
  return c.finish(dict.finish());
}

Result<Ref> statistic_to_dict(const CoverageStatistic& statistic) {
  Conversion c;
  return c.finish(Members(c)
                      .set(name<"operations">(), seen_dict(c, statistic.operations))
                      .set(name<"parameters">(), graded_dict(c, statistic.parameters))
                      .set(name<"keywords">(), graded_dict(c, statistic.keywords))
                      .set(name<"examples">(), seen_dict(c, statistic.examples))
                      .set(name<"responses">(), responses_dict(c, statistic.responses))
                      .set(name<"response_keywords">(), response_keywords_dict(c, statistic.response_keywords))
                      .finish());
}

Result<Ref> threshold_failures_to_list(const std::vector<ThresholdFailure>& failures) {
  Conversion c;
  Shape<3> shape(c, keys<"dimension", "actual", "minimum">());
  return c.finish(list_of(c, failures, [&](const ThresholdFailure& failure) {
    Ref actual = c.real(failure.actual), minimum = c.real(failure.minimum);
    return shape.make({c.text(failure.dimension), actual.get(), minimum.get()});
  }));
}

Result<Ref> coverage_gaps_to_list(const std::vector<CoverageGap>& gaps) {
  Conversion c;
  Shape<3> unseen(c, keys<"kind", "method", "path">());
  Shape<4> response(c, keys<"kind", "method", "path", "status_code">());
  Shape<5> parameter(c, keys<"kind", "method", "path", "location", "parameter">());
  Shape<7> keyword(c, keys<"kind", "method", "path", "location", "parameter", "schema_path", "satisfiability">());
  return c.finish(list_of(c, gaps, [&](const CoverageGap& gap) {
    PyObject* kind = c.text(gap_kind_text(gap.kind));
    PyObject* method = c.text(method_name(gap.method));
    PyObject* path = c.text(gap.path);
    if (gap.has_status_code()) return response.make({kind, method, path, c.text(gap.status_code)});
    if (!gap.has_parameter()) return unseen.make({kind, method, path});
    PyObject* location = c.text(location_text(gap.location));
    PyObject* name = c.text(gap.parameter);
    if (!gap.has_schema_path()) return parameter.make({kind, method, path, location, name});
    Ref schema_path = c.fresh_text(gap.schema_path);
    return keyword.make(
        {kind, method, path, location, name, schema_path.get(), c.text(satisfiability_text(gap.satisfiability))});
  }));
}

Result<Ref> uncovered_keywords_to_list(const std::vector<UncoveredKeyword>& rows) {
  Conversion c;
  Shape<7> shape(c, keys<"method", "path", "location", "parameter", "schema_path", "state", "satisfiability">());
  return c.finish(list_of(c, rows, [&](const UncoveredKeyword& row) {
    Ref schema_path = c.fresh_text(row.schema_path);
    return shape.make({c.text(method_name(row.method)), c.text(row.path), c.text(location_text(row.location)),
                       c.text(row.parameter), schema_path.get(), c.text(uncovered_keyword_state_text(row.state)),
                       c.text(satisfiability_text(row.satisfiability))});
  }));
}

}  // namespace varnitel::binding
