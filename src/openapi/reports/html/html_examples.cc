// The "Examples" section of a called operation: every "example" and
// "default" value of its parameter and request-body schemas, grouped by
// where it is sent, marked used once a valid instance equal to it was
// recorded. A body example is named by where it sits in the schema
// ("User.name.default"), a parameter's by the parameter's name.
// Tested by tests/cpp/reports/html_row_test.cc.

#include <algorithm>  // std::stable_sort

#include "json/pointer.h"
#include "json/writer.h"
#include "openapi/parameters/parameter.h"
#include "openapi/reports/html/html_escape.h"
#include "openapi/reports/html/html_parts.h"
#include "support/panic.h"

namespace varnitel::html {
namespace {

// Rows are collected from the keyword entries of the parameters, each with a value, a used mark, a
// group label and a source name. The label decides the grouping: write_examples_section sorts by
// it and starts a new head whenever it changes. Body sources are derived from the entry's schema
// pointer, and write_source later takes such a dotted name apart again to stress its last part.
std::string_view location_label(ParameterLocation location) noexcept {
  switch (location) {
    case ParameterLocation::Path: return "Path";
    case ParameterLocation::Query: return "Query";
    case ParameterLocation::Header: return "Header";
    case ParameterLocation::Cookie: return "Cookie";
    case ParameterLocation::FormData: return "Form Data";
    case ParameterLocation::Body: return "Body";
  }
  return "";
}

// The last segment of `rest`, or "example" when that says nothing.
std::string last_segment_source(std::string_view rest) {
  std::size_t slash = rest.rfind('/');
  if (slash == std::string_view::npos) return "example";
  std::string_view segment = rest.substr(slash + 1);
  if (segment.empty() || segment == "example" || segment == "default") return "example";
  return std::string(segment);
}

void write_source(std::string& out, std::string_view source) {
  // Both suffixes are 8 characters long, so one removal serves either. "User.name.default" becomes
  // "User.name", written as a plain "User." followed by "name" in the leaf span.
  if (source.ends_with(".default") || source.ends_with(".example")) source.remove_suffix(8);
  std::size_t dot = source.rfind('.');
  if (dot != std::string_view::npos) {
    escape_html_text(out, source.substr(0, dot));
    out += '.';
    source.remove_prefix(dot + 1);
  }
  out += "<span class=\"leaf\">";
  escape_html_text(out, source);
  out += "</span>";
}

}  // namespace

// Builds a readable name from a schema pointer, trying the most specific form first.
// "/examples/cat/value" gives "cat"; "/schemas/User/properties/name/default" gives
// "User.name.default"; a key that fits no form falls back to its last segment, or to "example".
std::string body_example_source(std::string_view key) {
  std::string_view rest = key.starts_with('/') ? key.substr(1) : key;
  if (rest.empty() || rest == "example" || rest == "default") return "example";
  if (rest.size() >= 9 && rest.starts_with("examples/")) {
    std::string_view name = rest.substr(9);
    return std::string(name.substr(0, name.find('/')));
  }
  if (rest.size() >= 8 && (rest.ends_with("/example") || rest.ends_with("/default"))) {
    std::string_view word = rest.ends_with("/example") ? "example" : "default";
    std::string_view parent = rest.substr(0, rest.size() - word.size() - 1);
    std::string picked;
    // Each flag means that the next segment is a name to keep. Segments that follow neither
    // "schemas" nor "properties" are dropped, so "properties/tags/items/example" yields
    // "tags.example".
    bool after_schemas = false;
    bool after_properties = false;
    while (true) {
      std::size_t slash = parent.find('/');
      std::string_view segment = parent.substr(0, slash);
      bool pick = false;
      if (segment == "schemas") {
        after_schemas = true;
      } else if (after_schemas) {
        pick = true;
        after_schemas = false;
      } else if (segment == "properties") {
        after_properties = true;
      } else if (after_properties) {
        pick = true;
        after_properties = false;
      }
      if (pick) {
        if (!picked.empty()) picked += '.';
        picked += segment;
      }
      // The end test comes after the segment was handled, because the last segment has no slash
      // behind it and may be a name to keep.
      if (slash == std::string_view::npos) break;
      parent.remove_prefix(slash + 1);
    }
    if (!picked.empty()) return picked + "." + std::string(word);
  }
  return last_segment_source(rest);
}

std::vector<ExampleRow> collect_example_rows(std::span<const Parameter> parameters) {
  std::vector<ExampleRow> rows;
  for (const Parameter& parameter : parameters) {
    const BodyParameter* body = parameter.body();
    for (const auto& [key, entry] : parameter.keywords()) {
      if (entry.kind != EntryKind::Example) continue;
      // The entry's key doubles as a JSON pointer into the parameter's own schema. A key that
      // finds nothing means the two no longer match, and the report stops rather than leave the
      // example out.
      const Json* value = pointer_lookup(parameter.schema(), key);
      if (value == nullptr) panic("Should be present");
      ExampleRow row;
      row.value = *value;
      row.used = entry.valid > 0;
      if (body != nullptr) {
        row.label = "Body: " + body->media_type;
        row.source = body_example_source(key);
      } else {
        row.label = location_label(parameter.location);
        row.source = parameter.typed()->name;
      }
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// Labels compare by bytes, so body groups come before "Cookie", "Form Data", "Header", "Path" and
// "Query". The stable sort keeps the collected order inside a group.
void sort_example_rows(std::vector<ExampleRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ExampleRow& a, const ExampleRow& b) { return a.label < b.label; });
}

void write_examples_section(std::string& out, std::vector<ExampleRow> rows) {
  if (rows.empty()) return;
  std::size_t used = 0;
  for (const ExampleRow& row : rows) used += row.used ? 1 : 0;
  out += "<div class=\"op-section\"><span>Examples</span><span class=\"op-section-meta";
  // With 3 rows, 3 used gives " ok", 0 used gives " bad" and 1 or 2 add no class. The early return
  // for no rows keeps 0 of 0 from counting as " ok".
  out += used == rows.size() ? " ok" : used == 0 ? " bad" : "";
  out += "\">";
  append_count(out, used);
  out += " / ";
  append_count(out, rows.size());
  out += " used</span></div>";

  // Must run before the loop: a head is written only where the label differs from the row before,
  // so unsorted rows would repeat heads. It also must not run later, since `previous` points into
  // the rows.
  sort_example_rows(rows);
  const std::string* previous = nullptr;
  std::string json;
  for (const ExampleRow& row : rows) {
    if (previous == nullptr || *previous != row.label) {
      out += "<div class=\"op-examples-group-head\">";
      std::string_view label = row.label;
      // The 6 characters of "Body: " stay outside the bold part, leaving only the media type
      // stressed. The size test keeps a label with nothing after the prefix whole.
      if (label.size() > 6 && label.starts_with("Body: ")) {
        out += "Body: ";
        label.remove_prefix(6);
      }
      out += "<b>";
      escape_html_text(out, label);
      out += "</b></div>";
    }
    previous = &row.label;
    out += row.used ? "<div class=\"op-example\">" : "<div class=\"op-example unused\">";
    out += "<span class=\"dot\"></span><span class=\"value\" title=\"";
    json.clear();
    write_json(json, row.value);
    escape_html_attribute(out, json);
    out += "\">";
    // The title holds the compact JSON. A scalar reuses that same text as its visible value; only
    // arrays and objects are written again, in the pretty layout.
    if (row.value.is_array() || row.value.is_object()) {
      json.clear();
      write_json_pretty(json, row.value);
    }
    escape_html_text(out, json);
    out += "</span><span class=\"source\" title=\"";
    escape_html_attribute(out, row.source);
    out += "\">";
    write_source(out, row.source);
    out += "</span></div>";
  }
}

}  // namespace varnitel::html
