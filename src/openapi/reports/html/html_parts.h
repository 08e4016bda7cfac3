#pragma once
// The pieces of the HTML report, for the page writer and the tests: metric
// cards, path groups, operation rows, the schema viewer and the test
// suggestions. Nothing here is used outside varnitel_reports.
//
// Every writer appends to one growing text and escapes what it takes from
// the map with html_escape.h; markup given as literals is the report's own.

#include <array>        // std::array
#include <cstdint>      // std::uint8_t, std::uint32_t, std::uint64_t
#include <optional>     // std::optional
#include <span>         // std::span
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <utility>      // std::pair
#include <vector>       // std::vector

#include "http/methods.h"
#include "json/value.h"
#include "lumvex/map.h"
#include "lumvex/printer.h"

namespace varnitel {

struct Operation;
struct Parameter;

namespace html {

// --- numbers and texts (html_numbers.cc) ----------------------------------

/// The shortest digits that read back as `value`, never with an exponent,
/// without a fraction when whole: 100, 66.66666666666667, 0.0000001.
void append_plain(std::string& out, double value);
void append_plain(std::string& out, float value);
void append_count(std::string& out, std::uint64_t value);

/// `text` without Unicode white space (the White_Space property) at both ends.
std::string_view trim_unicode_space(std::string_view text) noexcept;

/// `text` without ASCII white space at both ends.
std::string_view trim_ascii_space(std::string_view text) noexcept;

// --- metric cards (html_cards.cc) -----------------------------------------

enum class MetricKind : std::uint8_t { Neutral = 0, Uncovered = 1, Covered = 2, Partial = 3 };

struct MetricCell {
  MetricKind kind = MetricKind::Neutral;
  std::uint64_t covered = 0;
  std::uint64_t total = 0;
  double percent = 0.0;  // the card's --pct
  std::string_view noun;
  std::string_view empty_text;

  /// "state-neutral", "state-uncovered", "state-covered", "state-partial".
  std::string_view state_class() const noexcept;
};

MetricCell metric_cell(std::uint64_t covered, std::uint64_t total, std::string_view noun,
                       std::string_view empty_text);
/// "—", "0", "100", or the partial figure with one decimal, cut (never
/// rounded) so that 9999 of 10000 reads 99.9.
std::string format_cell_figure(const MetricCell& cell);
/// "not declared", the empty text, or "2 of 3 called" ("1234 / 56789 called"
/// once the two numbers have 9 digits or more together).
std::string format_cell_sub(const MetricCell& cell);

struct MetricCard {
  std::string_view title;
  std::string_view description;
  MetricCell cell;
};

void write_metric_card(std::string& out, const MetricCard& card);

// --- path groups (html_groups.cc) -----------------------------------------

struct GroupIdentity {
  std::string key;   // unique within the page; part of the element id
  std::string name;  // shown in the group header
};

/// ASCII letters and digits kept (letters in lower case), every run of
/// other characters between two kept ones a single "-": " Users  Admin "
/// → "users-admin", "Ünïcode" → "n-code", "!!" → "".
std::string tag_slug(std::string_view tag);

/// The first tag that is not blank, or else the first path segment that is
/// not "api", a version "v1" to "v3" or a variable; "other" without either.
GroupIdentity group_identity(std::span<const std::string> tags, std::string_view template_text);

/// Bytewise, with the group "other" last.
bool group_before(std::string_view a, std::string_view b) noexcept;

struct PathGroup {
  GroupIdentity identity;
  std::uint64_t covered_keywords = 0;
  std::uint64_t keywords = 0;
  std::uint32_t operations = 0;
  std::uint32_t covered = 0;
  std::uint32_t partial = 0;
  std::uint32_t uncovered = 0;
};

/// A group is its head, its rows and its end.
void write_group_head(std::string& out, const PathGroup& group);
void write_group_end(std::string& out);

// --- test suggestions (html_suggestions.cc) -------------------------------

/// The catalogue's own numbering, not that of ParameterLocation.
enum class SuggestionKind : std::uint8_t { Path = 0, Query = 1, Header = 2, Cookie = 3, Body = 4, FormData = 5 };
enum class Polarity : std::uint8_t { Valid = 0, Invalid = 1 };

struct Suggestion {
  Json value;  // always an object
  SuggestionKind kind = SuggestionKind::Path;
  Polarity polarity = Polarity::Valid;
};

/// The fixed catalogue: the same inputs for every operation, by location.
std::vector<Suggestion> build_suggestion_catalogue();

/// The "Uncovered Scenarios" block of one location; nothing for a kind
/// without suggestions.
void write_suggestions_section(std::string& out, std::span<const Suggestion> catalogue, SuggestionKind kind);

// --- schema viewer (html_schema_view.cc, html_schema_split.cc, html_sections.cc)

enum class CellState : std::uint8_t { Hit = 0, Miss = 1, NotApplicable = 2, Empty = 3, NotChecked = 4 };

struct CoverageCell {
  CellState state = CellState::Empty;
  std::uint64_t count = 0;  // for Hit
};

/// The valid and the invalid cell of a printed line (nullptr: no entry).
std::pair<CoverageCell, CoverageCell> line_cells(const KeywordEntry* entry) noexcept;

/// "", "l-na", "l-p", "l-f" or "l-n".
std::string_view line_class(const CoverageCell& valid, const CoverageCell& invalid) noexcept;

/// Whether a Keyword entry counts in a component's figure (the covered rule
/// of every report) and in a section's figure (one outcome is enough for a
/// keyword that can only pass or only fail, whichever it was).
bool strictly_covered(const KeywordEntry& entry) noexcept;
bool item_covered(const KeywordEntry& entry) noexcept;

/// A referenced component cut out of a printed schema, as positions in it:
/// its lines are "{", the printed lines [first, end) each without up to
/// `strip` leading spaces, and "}", the brackets carrying the entry of the
/// component's name line; a value printed on the name's line itself ("{}",
/// "true") is the one line `value`.
struct ReferencedComponent {
  std::string_view name;  // a member name of the schema's container
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  std::uint32_t strip = 0;
  const KeywordEntry* entry = nullptr;
  bool on_name_line = false;
  std::string_view value;     // when on_name_line
  std::uint64_t covered = 0;  // its keywords covered by the strict rule
  std::uint64_t total = 0;    // its keywords, each counted once
};

/// Calls `visit(text, entry)` for every line of `component`.
template <class Visit>
void for_each_component_line(const PrintedSchema& printed, const ReferencedComponent& component, Visit&& visit) {
  if (component.on_name_line) {
    visit(component.value, component.entry);
    return;
  }
  visit(std::string_view("{"), component.entry);
  for (std::uint32_t i = component.first; i < component.end; ++i) {
    std::string_view text = printed.line_text(printed.lines[i]);
    std::size_t cut = 0;
    while (cut < component.strip && cut < text.size() && text[cut] == ' ') cut += 1;
    visit(text.substr(cut), printed.lines[i].entry);
  }
  visit(std::string_view("}"), component.entry);
}

struct SchemaView {
  enum class Kind : std::uint8_t { Plain = 0, SingleRef = 1, MultiRef = 2, WithComponents = 3 };
  Kind kind = Kind::Plain;
  ReferencedComponent root;  // SingleRef, MultiRef: what the root refers to
  /// WithComponents: the printed lines without the definitions, as ranges
  /// [begin, end) of line numbers.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> main;
  std::vector<ReferencedComponent> components;  // MultiRef, WithComponents: listed below
};

/// Decodes the JSON string at the start of `text` into `out`; returns the
/// length of the string's text with both quotes, or 0 when `text` does not
/// start with a whole JSON string.
std::size_t read_json_string(std::string_view text, std::string& out);

/// Cuts the component definitions of a hydrated schema out of its printed
/// lines; the view refers to `printed` and to `schema`.
SchemaView split_referenced_components(const PrintedSchema& printed, const Json& schema);

void write_schema_view(std::string& out, const PrintedSchema& printed, const SchemaView& view, bool show_header,
                       std::uint64_t viewer);

/// Viewer numbering and the column header, per page and per operation.
struct ViewerState {
  std::uint64_t viewer_counter = 0;  // numbers the viewers of the page from 0
  bool header_shown = false;         // cleared before each operation
  PrintedSchema printed;             // reused by every viewer of the page
};

void write_parameter_section(std::string& out, ViewerState& viewers, std::string_view title,
                             std::span<const Parameter* const> entries);
void write_uncalled_parameter_section(std::string& out, ViewerState& viewers, std::string_view title,
                                      std::span<const Parameter* const> entries);

// --- operation rows (html_row.cc, html_examples.cc) -----------------------

enum class RowState : std::uint8_t { Covered = 0, Partial = 1, Uncovered = 2 };

/// "covered", "partial", "uncovered".
std::string_view row_state_text(RowState state) noexcept;

struct RowOutcome {
  RowState state = RowState::Covered;
  bool deprecated = false;
  std::uint64_t covered_keywords = 0;
  std::uint64_t keywords = 0;
};

/// What the rows of one page share.
struct PageContext {
  std::uint32_t rows_written = 0;  // numbers the rows from 1
  ViewerState viewers;
  std::span<const Suggestion> catalogue;  // empty unless suggestions are shown
  bool show_suggestions = false;
};

/// What the metric cards show, as the statistic counts it: covered and
/// total operations, parameters, keywords, examples and responses.
struct CardCounts {
  struct Figure {
    std::uint64_t covered = 0;
    std::uint64_t total = 0;
  };
  Figure operations, parameters, keywords, examples, responses;
};

/// The row's state and counts, which the group and the tool bar show; the
/// operation's share of the cards is added to `cards` on the same walk.
RowOutcome row_outcome(const Operation& operation, CardCounts& cards);

RowOutcome write_operation_row(std::string& out, PageContext& page, std::string_view template_text,
                               HttpMethod method, const Operation& operation);
/// The same for an outcome already taken with `row_outcome`.
void write_operation_row(std::string& out, PageContext& page, std::string_view template_text, HttpMethod method,
                         const Operation& operation, const RowOutcome& outcome);

/// Path, query, header, cookie, form data, body; each in list order.
std::array<std::vector<const Parameter*>, 6> split_parameters_by_location(std::span<const Parameter> parameters);

/// "default" for "", "default" in any case, or a text that does not start
/// with 1 to 5; else "info", "success", "redirect", "client", "server".
std::string_view response_status_class(std::string_view status) noexcept;

/// "Not Found" for 404; "" for a code outside the short table.
std::string_view reason_phrase(std::uint16_t code) noexcept;

struct ExampleRow {
  std::string label;   // "Body: application/json", "Query", ...
  std::string source;  // "address.city.example", the parameter's name, ...
  Json value;
  bool used = false;
};

/// Where the example at `key` of a request-body schema comes from:
/// "/properties/address/properties/city/example" → "address.city.example".
std::string body_example_source(std::string_view key);

/// One row per Example entry, parameters in list order. A key that does not
/// resolve in its schema is an internal error ("Should be present").
std::vector<ExampleRow> collect_example_rows(std::span<const Parameter> parameters);

/// Stable, by label bytewise.
void sort_example_rows(std::vector<ExampleRow>& rows);

/// The "Examples" section; nothing for no rows.
void write_examples_section(std::string& out, std::vector<ExampleRow> rows);

}  // namespace html
}  // namespace varnitel
