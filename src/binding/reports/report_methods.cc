// The report methods: render the HTML, JSON, Markdown or text report as a
// `str`, or write it to a file. Every method takes the map's exclusive
// borrow, converts its arguments in signature order, validates the option
// lists, processes the buffered interactions, then renders. So a refused
// argument or option leaves the buffer untouched, while an unknown format
// name is only found after the flush. The file is written while the borrow
// is held, so no recording interleaves with a report.

#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "binding/args.h"
#include "binding/conversion/convert.h"
#include "binding/coverage_map.h"
#include "binding/entry.h"
#include "binding/warnings.h"
#include "openapi/reports/html/html_report.h"
#include "openapi/reports/json_report.h"
#include "openapi/reports/markdown_report.h"
#include "openapi/reports/report_files.h"
#include "openapi/reports/text_report.h"

namespace varnitel::binding {
namespace {

// All options are keyword-only, and the 1 makes the first name, width, the one that must be given.
// The position of a name here is its slot number in the method below, so the two have to change
// together, as does the size of the slots array.
constexpr const char* kTextReportKeywords[] = {"width", "colored", "skip_covered", "skip_empty", "show_missing"};
constexpr Signature kTextReportSignature{"CoverageMap.generate_text_report()", {}, 0, kTextReportKeywords, 1, false};
constexpr const char* kMarkdownKeywords[] = {"report_url", "weak_threshold", "is_pull_request", "sub_text",
                                             "columns"};
constexpr Signature kMarkdownSignature{"CoverageMap.generate_markdown_report()", {}, 0, kMarkdownKeywords, 0, false};
// The output file followed by the names of kMarkdownKeywords in the same order.
// save_markdown_to_file relies on this when it passes `slots + 1` to markdown_options; a name
// added to one list has to go to the same place in the other.
constexpr const char* kSaveMarkdownKeywords[] = {"output_file", "report_url", "weak_threshold", "is_pull_request",
                                                 "sub_text",    "columns"};
constexpr Signature kSaveMarkdownSignature{"CoverageMap.save_markdown_report()", {}, 0, kSaveMarkdownKeywords, 0,
                                           false};
constexpr const char* kGenerateReportKeywords[] = {"format", "title"};
constexpr Signature kGenerateReportSignature{"CoverageMap.generate_report()", {}, 0, kGenerateReportKeywords, 0,
                                             false};
// The only signature that has show_suggestions; the other methods that take HTML options pass a
// fixed false for it.
constexpr const char* kSaveReportKeywords[] = {"output_file", "format", "title", "show_suggestions"};
constexpr Signature kSaveReportSignature{"CoverageMap.save_report()", {}, 0, kSaveReportKeywords, 0, false};
constexpr const char* kGenerateHtmlKeywords[] = {"title"};
constexpr Signature kGenerateHtmlSignature{"CoverageMap.generate_html_report()", {}, 0, kGenerateHtmlKeywords, 0,
                                           false};
constexpr const char* kSaveHtmlKeywords[] = {"output_file", "title"};
constexpr Signature kSaveHtmlSignature{"CoverageMap.save_html_report()", {}, 0, kSaveHtmlKeywords, 0, false};
constexpr const char* kSaveJsonKeywords[] = {"output_file"};
constexpr Signature kSaveJsonSignature{"CoverageMap.save_json_report()", {}, 0, kSaveJsonKeywords, 0, false};

// Converts one argument; a TypeError names the argument.
template <class Convert>
auto argument(PyObject* value, const char* name, Convert convert) -> decltype(convert(value)) {
  auto converted = convert(value);
  if (!converted) return std::unexpected(for_argument(std::move(converted.error()), name));
  return converted;
}

// The result has two layers: the outer one tells whether the conversion succeeded, the inner one
// whether there is a text at all. Callers test the first before they move the second out.
Result<std::optional<std::string>> optional_text_argument(PyObject* value, const char* name) {
  return argument(value, name, optional_text_of);
}

// A flag left out takes its default; None given is refused like any other
// non-bool.
Result<bool> bool_argument(PyObject* value, const char* name, bool absent) {
  if (value == nullptr) return absent;
  return argument(value, name, bool_of);
}

// Only a format that is left out becomes "html". None is handed to text_of like any other value.
// The name itself is not looked up here, that happens after the flush.
Result<std::string> format_argument(PyObject* value) {
  if (value == nullptr) return std::string("html");
  return argument(value, "format", text_of);
}

// Gives every refused option value, be it a column, a show_missing item or a format name, the same
// form: a ValueError with the parser's own message.
std::unexpected<Error> option_error(ReportOptionError error) {
  return fail(Error::Kind::ValueError, std::move(error.message));
}

// The views point into the strings of `texts` and copy nothing, so the vector they come from has
// to outlive them. Both callers keep it in a local Result until parsing is done.
std::vector<std::string_view> views_of(const std::vector<std::string>& texts) {
  return std::vector<std::string_view>(texts.begin(), texts.end());
}

Result<Ref> report_text(const std::string& text) {
  Ref result = new_text(text);
  if (!result) return python_error();
  return result;
}

// Without an output file the path is the default one for the format. An empty string counts as
// given and is used as the path. The text is complete before this runs, so a failure while
// rendering does not touch the file; a failed write becomes an OSError, at which point the
// buffered interactions have already been processed.
Result<Ref> save(const std::optional<std::string>& output_file, ReportFormat format, const std::string& text) {
  std::string_view path = output_file ? std::string_view(*output_file) : default_report_file(format);
  auto written = write_report_file(path, text);
  if (!written) return fail(Error::Kind::OSError, std::move(written.error().message));
  return none();
}

// report_url, weak_threshold, is_pull_request, sub_text, columns, in this
// order; the column names are checked once all five are converted.
Result<MarkdownReportOptions> markdown_options(PyObject* const* slots) {
  MarkdownReportOptions options;
  auto report_url = optional_text_argument(slots[0], "report_url");
  if (!report_url) return std::unexpected(std::move(report_url.error()));
  options.report_url = std::move(*report_url);
  // Both a missing threshold and None keep the default that MarkdownReportOptions sets, so only a
  // given number goes through double_of.
  if (slots[1] != nullptr && slots[1] != Py_None) {
    auto threshold = argument(slots[1], "weak_threshold", double_of);
    if (!threshold) return std::unexpected(std::move(threshold.error()));
    options.weak_threshold = *threshold;
  }
  // Here None is refused, unlike for the text options and the threshold around it: only a missing
  // argument means false.
  auto is_pull_request = bool_argument(slots[2], "is_pull_request", false);
  if (!is_pull_request) return std::unexpected(std::move(is_pull_request.error()));
  options.is_pull_request = *is_pull_request;
  auto sub_text = optional_text_argument(slots[3], "sub_text");
  if (!sub_text) return std::unexpected(std::move(sub_text.error()));
  options.sub_text = std::move(*sub_text);
  // No columns given leaves the default set in the options. A list, even an empty one, goes to the
  // parser, which decides whether it is acceptable. `*columns` is the optional and `**columns` the
  // list of names inside it.
  auto columns = argument(slots[4], "columns", optional_text_list_of);
  if (!columns) return std::unexpected(std::move(columns.error()));
  if (*columns) {
    std::vector<std::string_view> names = views_of(**columns);
    auto parsed = parse_markdown_columns(names);
    if (!parsed) return option_error(std::move(parsed.error()));
    options.columns = *parsed;
  }
  return options;
}

// `save_markdown_report` past its borrow: the options, the flush, the
// rendering and the file.
Result<Ref> save_markdown_to_file(PyObject* self, PyObject* const* slots) {
  // slots[0] is the output file. The other five are shifted by one for markdown_options, which
  // counts from zero: report_url is slots[1] here and slots[0] there, columns is slots[5] here and
  // slots[4] there.
  auto output_file = optional_text_argument(slots[0], "output_file");
  if (!output_file) return std::unexpected(std::move(output_file.error()));
  auto options = markdown_options(slots + 1);
  if (!options) return std::unexpected(std::move(options.error()));
  // The flush is an argument of the rendering call, so it runs only after the file name and all
  // options were accepted. Rendering comes next and writing the file last.
  return save(*output_file, ReportFormat::Markdown, write_markdown_report(flushed_operations(self), *options));
}

}  // namespace

PyObject* coverage_map_generate_text_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames) {
  // The lambda runs to its end before the pending warnings are said, and the borrow ends with it.
  // A warning filter or hook written in Python can therefore call the map again without "Already
  // borrowed". The other report methods use the same arrangement.
  return then_say_pending_warnings(self, entry([&]() -> Result<Ref> {
    PyObject* slots[5];
    VARNITEL_TRY(bind_fast(kTextReportSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    TextReportOptions options;
    // A negative or too large width is the interpreter's OverflowError;
    // the writer bounds what a huge one costs.
    auto width = argument(slots[0], "width", u64_of);
    if (!width) return std::unexpected(std::move(width.error()));
    options.width = *width;
    // The only flag that is true when left out; the two skip options default to false.
    auto colored = bool_argument(slots[1], "colored", true);
    if (!colored) return std::unexpected(std::move(colored.error()));
    options.colored = *colored;
    auto skip_covered = bool_argument(slots[2], "skip_covered", false);
    if (!skip_covered) return std::unexpected(std::move(skip_covered.error()));
    options.skip_covered = *skip_covered;
    auto skip_empty = bool_argument(slots[3], "skip_empty", false);
    if (!skip_empty) return std::unexpected(std::move(skip_empty.error()));
    options.skip_empty = *skip_empty;
    auto show_missing = argument(slots[4], "show_missing", optional_text_list_of);
    if (!show_missing) return std::unexpected(std::move(show_missing.error()));
    // Runs only if a list was given. The items are checked here, before the flush, so an unknown
    // one raises a ValueError while the buffer is still as it was.
    if (*show_missing) {
      std::vector<std::string_view> items = views_of(**show_missing);
      auto shown = parse_show_missing(items);
      if (!shown) return option_error(std::move(shown.error()));
      options.show_missing_parameters = *shown;
    }
    // Last step on purpose of order: flushing changes the map, so every check that can refuse the
    // call stands above it. It also is the reason why a report needs the exclusive borrow.
    return report_text(write_text_report(flushed_operations(self), options));
  }));
}

PyObject* coverage_map_generate_markdown_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                PyObject* kwnames) {
  return then_say_pending_warnings(self, entry([&]() -> Result<Ref> {
    // Five slots, matching kMarkdownKeywords name for name, so the array is passed to
    // markdown_options without a shift.
    PyObject* slots[5];
    VARNITEL_TRY(bind_fast(kMarkdownSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    auto options = markdown_options(slots);
    if (!options) return std::unexpected(std::move(options.error()));
    return report_text(write_markdown_report(flushed_operations(self), *options));
  }));
}

PyObject* coverage_map_save_markdown_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames) {
  return then_say_pending_warnings(self, entry([&]() -> Result<Ref> {
    // One slot more than generate_markdown_report has, for the output file in front.
    PyObject* slots[6];
    VARNITEL_TRY(bind_fast(kSaveMarkdownSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    return save_markdown_to_file(self, slots);
  }));
}

PyObject* coverage_map_generate_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return then_say_pending_warnings(self, entry([&]() -> Result<Ref> {
    PyObject* slots[2];
    VARNITEL_TRY(bind_fast(kGenerateReportSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    auto format_name = format_argument(slots[0]);
    if (!format_name) return std::unexpected(std::move(format_name.error()));
    auto title = optional_text_argument(slots[1], "title");
    if (!title) return std::unexpected(std::move(title.error()));
    // The flush comes before the format name is looked up: a call with format="nope" processes the
    // buffered interactions and then fails with a ValueError. A title of the wrong type, in
    // contrast, is refused with the buffer unchanged.
    OperationsMap& map = flushed_operations(self);
    auto format = parse_report_format(*format_name);
    if (!format) return option_error(std::move(format.error()));
    // The HTML options are built for every format. The false is show_suggestions, which this
    // method has no argument for; a caller who wants suggestions has to use save_report.
    return report_text(render_report(map, *format, HtmlReportOptions{std::move(*title), false}));
  }));
}

PyObject* coverage_map_save_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return then_say_pending_warnings(self, entry([&]() -> Result<Ref> {
    PyObject* slots[4];
    VARNITEL_TRY(bind_fast(kSaveReportSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    auto output_file = optional_text_argument(slots[0], "output_file");
    if (!output_file) return std::unexpected(std::move(output_file.error()));
    // Converted after the output file and before the title, following the signature, so with
    // several wrong arguments the first in that order is the one reported.
    auto format_name = format_argument(slots[1]);
    if (!format_name) return std::unexpected(std::move(format_name.error()));
    auto title = optional_text_argument(slots[2], "title");
    if (!title) return std::unexpected(std::move(title.error()));
    auto show_suggestions = bool_argument(slots[3], "show_suggestions", false);
    if (!show_suggestions) return std::unexpected(std::move(show_suggestions.error()));
    OperationsMap& map = flushed_operations(self);
    // An unknown format ends the call here, before anything is rendered or written, so an existing
    // report file keeps its content. The parsed format is used twice below: for the rendering and
    // for the default file name.
    auto format = parse_report_format(*format_name);
    if (!format) return option_error(std::move(format.error()));
    return save(*output_file, *format,
                render_report(map, *format, HtmlReportOptions{std::move(*title), *show_suggestions}));
  }));
}

PyObject* coverage_map_generate_html_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames) {
  return then_say_pending_warnings(self, entry([&]() -> Result<Ref> {
    PyObject* slots[1];
    VARNITEL_TRY(bind_fast(kGenerateHtmlSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    auto title = optional_text_argument(slots[0], "title");
    if (!title) return std::unexpected(std::move(title.error()));
    // Calls the HTML writer directly, so there is no format name to check and nothing left to
    // refuse after the flush. Suggestions are off, as in generate_report.
    return report_text(write_html_report(flushed_operations(self), HtmlReportOptions{std::move(*title), false}));
  }));
}

// Takes no arguments, so there is no signature to bind and the second parameter stays unnamed. The
// borrow is the only thing that can refuse the call before the flush.
PyObject* coverage_map_generate_json_report(PyObject* self, PyObject*) {
  return then_say_pending_warnings(self, entry([&]() -> Result<Ref> {
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    return report_text(write_json_report(flushed_operations(self)));
  }));
}

PyObject* coverage_map_save_html_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return then_say_pending_warnings(self, entry([&]() -> Result<Ref> {
    PyObject* slots[2];
    VARNITEL_TRY(bind_fast(kSaveHtmlSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    // None or a missing argument both end in the default file for HTML reports, which `save` picks
    // from the format passed below.
    auto output_file = optional_text_argument(slots[0], "output_file");
    if (!output_file) return std::unexpected(std::move(output_file.error()));
    auto title = optional_text_argument(slots[1], "title");
    if (!title) return std::unexpected(std::move(title.error()));
    // The whole page is rendered into a string first, still under the borrow, and only then
    // written. Memory for the full report is needed even though it ends up in a file.
    return save(*output_file, ReportFormat::Html,
                write_html_report(flushed_operations(self), HtmlReportOptions{std::move(*title), false}));
  }));
}

PyObject* coverage_map_save_json_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return then_say_pending_warnings(self, entry([&]() -> Result<Ref> {
    PyObject* slots[1];
    VARNITEL_TRY(bind_fast(kSaveJsonSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_map_exclusive(self);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    auto output_file = optional_text_argument(slots[0], "output_file");
    if (!output_file) return std::unexpected(std::move(output_file.error()));
    // Writes the text that generate_json_report would return for the same state, because both call
    // write_json_report on the flushed map.
    return save(*output_file, ReportFormat::Json, write_json_report(flushed_operations(self)));
  }));
}

}  // namespace varnitel::binding
