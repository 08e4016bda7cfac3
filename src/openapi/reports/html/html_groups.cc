// Path groups: which group an operation joins, the order of the groups and
// the markup of one group around its rows.
//
// A tag names the group when there is one; otherwise the first path
// segment that says something about the resource does, so "/api/v2/users"
// and "/users/{id}" land together. Keys are slugs of tags, or path segments
// in lower case, so two spellings of one tag share a group, and the group
// keeps the name of the operation that created it.
// Tested by tests/cpp/reports/html_page_test.cc.

#include <cmath>  // std::floor

#include "openapi/reports/html/html_escape.h"
#include "openapi/reports/html/html_parts.h"

namespace varnitel::html {
namespace {

constexpr std::string_view kOther = "other";

bool is_ascii_alnum(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool skipped_segment(std::string_view segment) noexcept {
  if (segment.empty()) return true;
  if (segment.size() == 3 && ascii_lower(segment[0]) == 'a' && ascii_lower(segment[1]) == 'p' &&
      ascii_lower(segment[2]) == 'i')
    return true;
  if (segment.size() == 2 && ascii_lower(segment[0]) == 'v' && segment[1] >= '1' && segment[1] <= '3') return true;
  return segment.size() >= 2 && segment.front() == '{' && segment.back() == '}';
}

void write_badge(std::string& out, std::string_view kind, std::uint32_t count, std::string_view word) {
  out += "<span class=\"b ";
  out += kind;
  if (count == 0) out += " zero";
  out += "\">";
  append_count(out, count);
  out += ' ';
  out += word;
  out += "</span>";
}

}  // namespace

std::string tag_slug(std::string_view tag) {
  std::string slug;
  bool gap = false;
  for (char c : tag) {
    if (!is_ascii_alnum(c)) {
      gap = true;
      continue;
    }
    if (gap && !slug.empty()) slug += '-';
    gap = false;
    slug += ascii_lower(c);
  }
  return slug;
}

GroupIdentity group_identity(std::span<const std::string> tags, std::string_view template_text) {
  for (const std::string& tag : tags) {
    std::string_view trimmed = trim_unicode_space(tag);
    if (trimmed.empty()) continue;
    std::string key = tag_slug(trimmed);
    if (key.empty()) key = kOther;
    return {std::move(key), std::string(trimmed)};
  }
  std::string_view rest = template_text;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (skipped_segment(segment)) continue;
    std::string key(segment);
    for (char& c : key) c = ascii_lower(c);
    return {key, key};
  }
  return {std::string(kOther), std::string(kOther)};
}

bool group_before(std::string_view a, std::string_view b) noexcept {
  if ((a == kOther) != (b == kOther)) return b == kOther;
  return a < b;
}

void write_group_head(std::string& out, const PathGroup& group) {
  const std::string& key = group.identity.key;
  double percent = group.keywords == 0
                       ? 100.0
                       : static_cast<double>(group.covered_keywords) * 100.0 / static_cast<double>(group.keywords);
  double tenths = std::floor(percent * 10.0);
  std::uint32_t shown = tenths <= 0.0 ? 0u : tenths >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(tenths);

  out += "<details class=\"group\" id=\"group-";
  escape_html_attribute(out, key);
  out += "\" data-group=\"";
  escape_html_attribute(out, key);
  out += "\" open>\n<summary class=\"group-head magnitude\" style=\"--pct: ";
  append_plain(out, percent);
  out += "\"><span class=\"group-chev\" aria-hidden=\"true\"><svg width=\"10\" height=\"10\"><use href=\"#icon-arrow\"/>"
         "</svg></span><span class=\"group-name\">";
  escape_html_text(out, group.identity.name);
  out += "</span><span class=\"group-count\"><span class=\"ops\">";
  append_count(out, group.operations);
  out += group.operations == 1 ? " operation" : " operations";
  out += "</span>";
  write_badge(out, "ok", group.covered, "covered");
  write_badge(out, "wn", group.partial, "partial");
  write_badge(out, "bd", group.uncovered, "uncovered");
  out += "</span><span class=\"group-bar\"><span class=\"fill\"></span></span><span class=\"group-pct\">";
  append_count(out, shown / 10);
  out += '.';
  append_count(out, shown % 10);
  out += "%</span></summary>\n<a class=\"anchor\" href=\"#group-";
  escape_html_attribute(out, key);
  out += "\" aria-label=\"Link to ";
  escape_html_attribute(out, group.identity.name);
  out += "\">#</a>\n<div class=\"group-body\">\n";
}

void write_group_end(std::string& out) { out += "</div>\n</details>\n"; }

}  // namespace varnitel::html
