#pragma once
// Test-only helpers for the HTML report: fragment checks with readable
// failures, the markup between two fragments, and a structural check that
// every element the page opens is closed in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "reports_test_util.h"

namespace varnitel::testing {

/// The page holds `fragment`; on failure the message shows the fragment.
inline ::testing::AssertionResult has(std::string_view page, std::string_view fragment) {
  if (page.find(fragment) != std::string_view::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing: " << fragment;
}

inline ::testing::AssertionResult lacks(std::string_view page, std::string_view fragment) {
  std::size_t at = page.find(fragment);
  if (at == std::string_view::npos) return ::testing::AssertionSuccess();
  std::size_t from = at < 80 ? 0 : at - 80;
  return ::testing::AssertionFailure() << "unexpected: " << fragment << "\nnear: " << page.substr(from, 200);
}

inline std::size_t count(std::string_view page, std::string_view fragment) {
  std::size_t n = 0;
  for (std::size_t at = page.find(fragment); at != std::string_view::npos; at = page.find(fragment, at + 1)) n += 1;
  return n;
}

/// The text from `begin` (included) up to `end` (excluded) after it; empty
/// when either is missing.
inline std::string_view between(std::string_view page, std::string_view begin, std::string_view end) {
  std::size_t from = page.find(begin);
  if (from == std::string_view::npos) return {};
  std::size_t to = page.find(end, from + begin.size());
  return to == std::string_view::npos ? std::string_view() : page.substr(from, to - from);
}

/// Every start tag has its end tag, in order (void elements and "/>" aside),
/// the contents of <style> and <script> are skipped, and no "<" stands in
/// text except as the start of a tag.
inline ::testing::AssertionResult well_formed(std::string_view page) {
  static constexpr std::string_view kVoid[] = {"meta", "link", "input", "br", "img", "hr", "!doctype"};
  std::vector<std::string> open;
  std::size_t at = 0;
  auto fail = [&](std::string_view why) {
    std::size_t from = at < 120 ? 0 : at - 120;
    return ::testing::AssertionFailure() << why << " at " << at << ": " << page.substr(from, 240);
  };
  while ((at = page.find('<', at)) != std::string_view::npos) {
    bool closing = at + 1 < page.size() && page[at + 1] == '/';
    std::size_t name_start = at + (closing ? 2 : 1);
    std::size_t name_end = name_start;
    while (name_end < page.size() && (std::isalnum(static_cast<unsigned char>(page[name_end])) ||
                                      page[name_end] == '!' || page[name_end] == '-'))
      name_end += 1;
    if (name_end == name_start) return fail("a bare <");
    std::string name(page.substr(name_start, name_end - name_start));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The end of the tag, past attribute values in double quotes.
    std::size_t end = name_end;
    bool quoted = false;
    for (; end < page.size(); ++end) {
      if (page[end] == '"') quoted = !quoted;
      if (!quoted && page[end] == '>') break;
    }
    if (end == page.size()) return fail("an unclosed tag");
    bool self_closing = page[end - 1] == '/';
    if (closing) {
      if (open.empty() || open.back() != name) return fail("</" + name + "> closes " + (open.empty() ? "" : open.back()));
      open.pop_back();
    } else if (name == "script" || name == "style") {
      std::size_t close = page.find("</" + name + ">", end);
      if (close == std::string_view::npos) return fail("an unclosed " + name);
      end = close + name.size() + 2;
    } else if (!self_closing && std::find(std::begin(kVoid), std::end(kVoid), name) == std::end(kVoid)) {
      open.push_back(name);
    }
    at = end + 1;
  }
  if (!open.empty()) return ::testing::AssertionFailure() << "<" << open.back() << "> never closed";
  return ::testing::AssertionSuccess();
}

/// Every attribute of every start tag is one the report writes itself
/// (so no event handler came in from a text), and every value stands
/// between double quotes and holds neither "<" nor ">". A text escaped for
/// the wrong place, or written into single quotes or without quotes,
/// either ends its value early (and what follows reads as new attributes)
/// or leaves a bracket in it.
inline ::testing::AssertionResult attributes_safe(std::string_view page) {
  static constexpr std::string_view kKnown[] = {
      // the page's own markup
      "lang", "charset", "name", "content", "rel", "href", "type", "crossorigin", "class", "id", "style", "xmlns",
      "viewBox", "aria-hidden", "aria-label", "aria-pressed", "role", "width", "height", "for", "placeholder",
      "title", "target", "open", "data-show-covered", "data-show-partial", "data-show-uncovered", "data-filter",
      "data-iso", "data-group", "data-covered", "data-deprecated", "data-search", "data-value",
      // the icon sprite
      "d", "fill", "stroke", "stroke-width", "stroke-linecap", "stroke-linejoin", "cx", "cy", "r", "x", "y", "rx"};
  auto space = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f'; };
  std::size_t at = 0;
  auto fail = [&](std::string_view why) {
    std::size_t from = at < 120 ? 0 : at - 120;
    return ::testing::AssertionFailure() << why << " at " << at << ": " << page.substr(from, 240);
  };
  while ((at = page.find('<', at)) != std::string_view::npos) {
    if (page.substr(at, 2) == "</" || page.substr(at, 2) == "<!") {
      at += 2;
      continue;
    }
    std::size_t i = at + 1;
    while (i < page.size() && !space(page[i]) && page[i] != '>' && page[i] != '/') i += 1;
    std::string tag(page.substr(at + 1, i - at - 1));
    while (true) {
      while (i < page.size() && (space(page[i]) || page[i] == '/')) i += 1;
      if (i >= page.size()) return fail("an unclosed tag");
      if (page[i] == '>') break;
      std::size_t name_start = i;
      while (i < page.size() && !space(page[i]) && page[i] != '=' && page[i] != '>' && page[i] != '/') i += 1;
      std::string_view name = page.substr(name_start, i - name_start);
      if (std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown))
        return fail("an attribute the report does not write: " + std::string(name));
      if (i < page.size() && page[i] == '=') {
        i += 1;
        if (i >= page.size() || page[i] != '"') return fail("a value not in double quotes");
        std::size_t close = page.find('"', i + 1);
        if (close == std::string_view::npos) return fail("an unclosed value");
        std::string_view value = page.substr(i + 1, close - i - 1);
        if (value.find_first_of("<>") != std::string_view::npos) return fail("a bracket in a value");
        i = close + 1;
      }
    }
    if (tag == "script" || tag == "style") {
      std::size_t close = page.find("</" + tag + ">", i);
      if (close == std::string_view::npos) return fail("an unclosed " + tag);
      at = close;
    } else {
      at = i + 1;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace varnitel::testing
