// The "Uncovered Scenarios" blocks: a fixed catalogue of example inputs per
// parameter location, each shown pretty-printed with a copy button, long
// ones cut after 15 lines behind a "Show more" toggle. They depend on the
// location alone, so the catalogue is built once per page.
// Tested by tests/cpp/reports/html_suggestions_test.cc.

#include "json/reader.h"
#include "json/writer.h"
#include "openapi/reports/html/html_escape.h"
#include "openapi/reports/html/html_parts.h"
#include "support/panic.h"

namespace varnitel::html {
namespace {

constexpr std::size_t kShownLines = 15;

struct Entry {
  SuggestionKind kind;
  Polarity polarity;
  std::string_view json;
};

// Members print in name order whatever the order here.
constexpr Entry kCatalogue[] = {
    {SuggestionKind::Path, Polarity::Valid, R"({"id":"550e8400-e29b-41d4-a716-446655440000"})"},
    {SuggestionKind::Path, Polarity::Invalid, R"({"id":"not-a-uuid"})"},
    {SuggestionKind::Query, Polarity::Valid, R"({"status":"active","limit":10,"offset":0})"},
    {SuggestionKind::Query, Polarity::Invalid, R"({"status":"invalid_status","limit":-1})"},
    {SuggestionKind::Header, Polarity::Valid,
     R"({"Authorization":"Bearer Tq4wNx8bPz2kLr6sVm0dHf3jCy7gRa5uWe1o...","X-Request-ID":"req-123-456"})"},
    {SuggestionKind::Header, Polarity::Invalid, R"({"Authorization":""})"},
    {SuggestionKind::Cookie, Polarity::Valid, R"({"session_id":"sess_qrw784xyz209"})"},
    {SuggestionKind::Cookie, Polarity::Invalid, R"({"session_id":""})"},
    {SuggestionKind::Body, Polarity::Valid,
     R"({"email":"test.user@example.com","name":"Test User","status":"active"})"},
    {SuggestionKind::Body, Polarity::Invalid, R"({"email":"not-an-email","status":"invalid_status"})"},
    {SuggestionKind::Body, Polarity::Valid,
     R"({"user":{"email":"admin@example.org","name":"Admin User","role":"administrator",
         "permissions":["read","write","delete","admin"],
         "metadata":{"created_at":"2024-01-15T10:30:00Z","updated_at":"2024-06-20T14:45:00Z",
                     "last_login":"2024-06-25T09:00:00Z"}},
        "settings":{"notifications":true,"theme":"dark","language":"en","timezone":"UTC"},
        "tags":["premium","verified","active"]})"},
    {SuggestionKind::FormData, Polarity::Valid, R"({"file_name":"document.pdf","description":"Uploaded document"})"},
    {SuggestionKind::FormData, Polarity::Invalid, R"({"file_name":""})"},
};

void write_item(std::string& out, const Suggestion& suggestion) {
  std::string text = to_json_pretty(suggestion.value);
  bool valid = suggestion.polarity == Polarity::Valid;
  out += valid ? "<div class=\"suggestion-item suggestion-positive\">" : "<div class=\"suggestion-item suggestion-negative\">";
  out += "<div class=\"suggestion-label\"><span class=\"suggestion-polarity\">";
  out += valid ? "Valid" : "Invalid";
  out += "</span></div><div class=\"suggestion-value-container\">"
         "<button class=\"suggestion-copy\" type=\"button\" data-value=\"";
  escape_html_attribute(out, text);
  out += "\"><svg><use href=\"#icon-copy\"/></svg></button>";

  std::size_t lines = 0;
  std::size_t cut = text.size();  // end of the last line shown when truncated
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    lines += 1;
    if (lines == kShownLines) cut = i + 1;
  }
  if (!text.empty() && text.back() != '\n') lines += 1;

  if (lines > kShownLines) {
    out += "<div class=\"suggestion-value-wrapper truncated\"><pre class=\"suggestion-value truncated\">";
    escape_html_text(out, std::string_view(text).substr(0, cut));
    out += "</pre></div><pre class=\"suggestion-value-full\" style=\"display:none\">";
    escape_html_text(out, text);
    out += "</pre><button class=\"suggestion-expand\" type=\"button\"><svg viewBox=\"0 0 12 12\">"
           "<use href=\"#icon-arrow\"/></svg>Show more</button>";
  } else {
    out += "<pre class=\"suggestion-value\">";
    escape_html_text(out, text);
    out += "</pre>";
  }
  out += "</div></div>";
}

}  // namespace

std::vector<Suggestion> build_suggestion_catalogue() {
  std::vector<Suggestion> catalogue;
  catalogue.reserve(std::size(kCatalogue));
  for (const Entry& entry : kCatalogue) {
    auto value = parse_json(entry.json);
    if (!value) panic("JSON value serialization should not fail");
    catalogue.push_back({std::move(*value), entry.kind, entry.polarity});
  }
  return catalogue;
}

void write_suggestions_section(std::string& out, std::span<const Suggestion> catalogue, SuggestionKind kind) {
  std::size_t count = 0;
  for (const Suggestion& suggestion : catalogue) count += suggestion.kind == kind ? 1 : 0;
  if (count == 0) return;
  out += "<div class=\"suggestions-section\"><div class=\"suggestions-header\">Uncovered Scenarios "
         "<span class=\"suggestions-count\">";
  append_count(out, count);
  out += "</span></div><div class=\"suggestions-list\">";
  for (const Suggestion& suggestion : catalogue)
    if (suggestion.kind == kind) write_item(out, suggestion);
  out += "</div></div>\n";
}

}  // namespace varnitel::html
