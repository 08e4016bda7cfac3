// The JSON text is streamed straight from the records, with no JSON value
// in between: one growing buffer, members in record order.
// Tested by tests/cpp/reports/reports_json_test.cc.

#include <cmath>  // std::isfinite

#include <fmt/format.h>

#include "json/number.h"
#include "json/writer.h"
#include "openapi/parameters/parameter.h"
#include "openapi/reports/json_report.h"

namespace varnitel {
namespace {

// Appends to a string it does not own, which must outlive the writer. Nothing checks the nesting:
// each `open` needs its matching `close`, and a value may only follow `key` or, inside an array,
// `separate`.
class ReportWriter {
 public:
  explicit ReportWriter(std::string& out) : out_(out) {}

  void report(const CoverageReport& r) {
    open('{');
    member("$schema", r.schema);
    member("version", r.version);
    member("varnitel_version", r.varnitel_version);
    if (r.schema_location) member("schema_location", *r.schema_location);
    member("generated_at", r.generated_at);
    key("summary");
    open('{');
    figure("operations", r.summary.operations);
    figure("parameters", r.summary.parameters);
    figure("keywords", r.summary.keywords);
    figure("examples", r.summary.examples);
    figure("responses", r.summary.responses);
    figure("response_keywords", r.summary.response_keywords);
    close('}');
    // Goes through `list`, not `optional_list`, so a map without operations still yields
    // "operations":[].
    list("operations", r.operations, [&](const OperationReport& o) { operation(o); });
    close('}');
  }

 private:
  // Every member but the first of an object or array is preceded by a
  // comma; `first_` says whether the container just opened.
  void separate() {
    // One flag serves all nesting levels: `open` sets it for the new container, and `close` clears
    // it because the parent then holds at least the container just closed. Two items in an array
    // thus come out as [{...},{...}] with no stack of states.
    if (!first_) out_ += ',';
    first_ = false;
  }
  void key(std::string_view name) {
    // The comma belongs before the name, so the value that follows must not call `separate` again.
    separate();
    write_json_string(out_, name);
    out_ += ':';
  }
  void open(char bracket) {
    out_ += bracket;
    first_ = true;
  }
  void close(char bracket) {
    out_ += bracket;
    first_ = false;
  }
  void member(std::string_view name, std::string_view text) {
    key(name);
    write_json_string(out_, text);
  }
  // Counts have to be exactly `std::uint64_t`. Another integer type would convert equally well to
  // this overload and to the `float` one, and the call would be ambiguous.
  void member(std::string_view name, std::uint64_t number) {
    key(name);
    fmt::format_to(std::back_inserter(out_), "{}", number);
  }
  void percent(const std::optional<double>& value) {
    key("percent");
    // Stays empty when there is no percentage, which leads to the null below instead of a dropped
    // member.
    std::optional<std::string> text;
    if (value) text = format_double(*value);
    out_ += text ? *text : "null";
  }
  // The shortest text that reads back as the same single-precision value:
  // 0.1, not 0.10000000149011612; whole numbers keep ".0".
  void member(std::string_view name, float value) {
    key(name);
    // JSON has no spelling for NaN or infinity, so they become null.
    if (!std::isfinite(value)) {
      out_ += "null";
      return;
    }
    std::string text = fmt::format("{}", value);
    out_ += text;
    // 250 is formatted as "250" and gets ".0", so that readers which tell integers from floats see
    // a float. "0.1" and "1e+20" already show it and stay as they are.
    if (text.find_first_of(".e") == std::string::npos) out_ += ".0";
  }

  void figure(std::string_view name, const CountCoverage& f) {
    key(name);
    open('{');
    member("covered", f.covered);
    member("total", f.total);
    percent(f.percent);
    close('}');
  }
  void figure(std::string_view name, const PartialCoverage& f) {
    key(name);
    open('{');
    member("covered", f.covered);
    member("partial", f.partial);
    member("total", f.total);
    percent(f.percent);
    close('}');
  }
  void figure(std::string_view name, const ReachCoverage& f) {
    key(name);
    open('{');
    member("reached", f.reached);
    member("violated", f.violated);
    member("total", f.total);
    percent(f.percent);
    close('}');
  }

  // Writes the braces and commas around each item, so `write` only emits the members of one
  // object. Callbacks may call `list` again, as the bodies of a response do for their keywords.
  template <class Item, class Write>
  void list(std::string_view name, const std::vector<Item>& items, Write&& write) {
    key(name);
    open('[');
    for (const Item& item : items) {
      separate();
      open('{');
      write(item);
      close('}');
    }
    close(']');
  }
  template <class Item, class Write>
  void optional_list(std::string_view name, const std::vector<Item>& items, Write&& write) {
    // An empty vector leaves out the whole member, key included, so readers must take a missing
    // list as empty.
    if (!items.empty()) list(name, items, write);
  }

  void operation(const OperationReport& o) {
    member("method", o.method);
    member("path", o.path);
    if (o.operation_id) member("operation_id", *o.operation_id);
    member("hits", o.hits);
    optional_list("warnings", o.warnings, [&](const OperationWarning& w) {
      member("type", warning_type_text(w.kind));
      // A shadowed operation names the template in its way, any other warning gives a reason;
      // exactly one of the two members is written.
      if (w.kind == OperationWarning::Kind::Shadowed)
        member("by", w.by);
      else
        member("reason", unroutable_reason_text(w.reason));
    });
    key("coverage");
    open('{');
    figure("parameters", o.coverage.parameters);
    figure("keywords", o.coverage.keywords);
    figure("examples", o.coverage.examples);
    figure("responses", o.coverage.responses);
    figure("response_keywords", o.coverage.response_keywords);
    close('}');
    optional_list("parameters", o.parameters, [&](const ParameterReport& p) { parameter(p); });
    optional_list("responses", o.responses, [&](const ResponseReport& r) { response(r); });
    optional_list("unexpected_responses", o.unexpected_responses, [&](const ResponseReport& r) { response(r); });
    // Errors are plain strings, not objects, so the array is written by hand instead of through
    // `list`. It is present even when empty, as [].
    key("errors");
    open('[');
    for (std::string_view error : o.errors) {
      separate();
      write_json_string(out_, error);
    }
    close(']');
  }

  void parameter(const ParameterReport& p) {
    member("location", location_text(p.location));
    // Body parameters are identified by their media type, so the same text goes under a different
    // key.
    member(p.is_media_type ? "media_type" : "name", p.name);
    member("hits", p.hits);
    figure("coverage", p.coverage);
    optional_list("keywords", p.keywords, [&](const KeywordReport& k) {
      member("schema_path", k.schema_path);
      member("state", keyword_state_text(k.state));
      // As `parameter_row` fills them, both counts exist only for partial keywords and the reason
      // only for unsupported ones. A missed keyword has just its path and state.
      if (k.valid) member("valid", *k.valid);
      if (k.invalid) member("invalid", *k.invalid);
      if (k.reason) member("reason", unsupported_reason_text(*k.reason));
    });
  }

  void response(const ResponseReport& r) {
    member("status", r.status);
    member("hits", r.hits);
    // Absent for a response that was never hit, since there is nothing to average.
    if (r.avg_elapsed_ms) member("avg_elapsed_ms", *r.avg_elapsed_ms);
    optional_list("bodies", r.bodies, [&](const BodyReport& b) {
      member("media_type", b.media_type);
      member("hits", b.hits);
      figure("coverage", b.coverage);
      optional_list("keywords", b.keywords, [&](const BodyKeywordReport& k) {
        member("schema_path", k.schema_path);
        member("state", body_keyword_state_text(k.state));
        // Unlike the counts of a parameter keyword these are not optional, so a zero is written
        // out: a violating keyword shows "valid":0.
        member("valid", k.valid);
        member("invalid", k.invalid);
      });
    });
  }

  std::string& out_;
  bool first_ = true;
};

}  // namespace

// The writer is a temporary that refers to `out` and is gone before `out` is returned. The
// reservation is only a starting size; the string grows as needed.
std::string write_json_report(const CoverageReport& report) {
  std::string out;
  out.reserve(128);
  ReportWriter(out).report(report);
  return out;
}

std::string write_json_report(const OperationsMap& map, UtcInstant generated_at) {
  // The temporary report lives until the text is finished, and the texts it borrows belong to
  // `map`, which the caller holds.
  return write_json_report(build_coverage_report(map, generated_at));
}

std::string write_json_report(const OperationsMap& map) { return write_json_report(build_coverage_report(map)); }

}  // namespace varnitel
