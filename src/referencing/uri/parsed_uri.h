#pragma once
// A URI or URI reference (RFC 3986) as text plus the positions of its
// components. Two URIs name the same resource when their texts are equal
// byte for byte; every map and set of reference resolution compares and
// hashes them by text only. Parsing, normalising and resolving live in
// referencing/uri/uri.h.

#include <cstddef>      // std::size_t
#include <functional>   // std::hash
#include <memory>       // std::shared_ptr
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

/// Where the components of a URI text lie. An absent component has the
/// position kNone; the path is always present (it may be empty).
struct UriLayout {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t scheme_end = kNone;       // the ":" after the scheme
  std::size_t authority_start = kNone;  // just after "//"
  std::size_t host_start = kNone;       // after "user@", else authority_start
  std::size_t host_end = kNone;         // the ":" of the port, else authority_end
  std::size_t authority_end = kNone;
  std::size_t path_start = 0;
  std::size_t path_end = 0;
  std::size_t query_start = kNone;     // the "?"
  std::size_t fragment_start = kNone;  // the "#"
};

class ParsedUri {
 public:
  ParsedUri() = default;
  /// `layout` must describe `text` (the parser and the URI writer make both).
  ParsedUri(std::string text, const UriLayout& layout) : text_(std::move(text)), layout_(layout) {}

  std::string_view text() const noexcept { return text_; }
  const UriLayout& layout() const noexcept { return layout_; }

  bool has_scheme() const noexcept { return layout_.scheme_end != UriLayout::kNone; }
  /// Without the ":"; empty when there is none.
  std::string_view scheme() const noexcept { return has_scheme() ? view(0, layout_.scheme_end) : std::string_view(); }
  bool has_authority() const noexcept { return layout_.authority_start != UriLayout::kNone; }
  /// Without the leading "//"; empty when there is none.
  std::string_view authority() const noexcept {
    return has_authority() ? view(layout_.authority_start, layout_.authority_end) : std::string_view();
  }
  /// Without the "@".
  std::optional<std::string_view> userinfo() const noexcept {
    if (!has_authority() || layout_.host_start == layout_.authority_start) return std::nullopt;
    return view(layout_.authority_start, layout_.host_start - 1);
  }
  std::string_view host() const noexcept {
    return has_authority() ? view(layout_.host_start, layout_.host_end) : std::string_view();
  }
  /// Without the ":".
  std::optional<std::string_view> port() const noexcept {
    if (!has_authority() || layout_.host_end == layout_.authority_end) return std::nullopt;
    return view(layout_.host_end + 1, layout_.authority_end);
  }
  std::string_view path() const noexcept { return view(layout_.path_start, layout_.path_end); }
  /// Without the "?".
  std::optional<std::string_view> query() const noexcept {
    if (layout_.query_start == UriLayout::kNone) return std::nullopt;
    return view(layout_.query_start + 1, layout_.fragment_start == UriLayout::kNone ? text_.size()
                                                                                    : layout_.fragment_start);
  }
  bool has_fragment() const noexcept { return layout_.fragment_start != UriLayout::kNone; }
  /// Without the "#".
  std::optional<std::string_view> fragment() const noexcept {
    if (!has_fragment()) return std::nullopt;
    return view(layout_.fragment_start + 1, text_.size());
  }
  /// The text up to the end of the query, or of the path without a query.
  std::string_view text_without_fragment() const noexcept {
    return has_fragment() ? view(0, layout_.fragment_start) : std::string_view(text_);
  }
  /// A copy without the fragment; the same text when there is none.
  ParsedUri without_fragment() const;

  friend bool operator==(const ParsedUri& a, const ParsedUri& b) noexcept { return a.text_ == b.text_; }

 private:
  std::string_view view(std::size_t from, std::size_t to) const noexcept {
    return std::string_view(text_).substr(from, to - from);
  }

  std::string text_;
  UriLayout layout_;
};

/// An immutable URI shared by the registry's keys, the resolution cache, and
/// every resolver and scope entry. Identity (the same record) is the fast
/// path of every comparison; equal texts are the rule.
using SharedUri = std::shared_ptr<const ParsedUri>;

inline bool same_uri(const SharedUri& a, const SharedUri& b) noexcept {
  return a == b || (a && b && a->text() == b->text());
}

/// Hashes and compares shared URIs by their texts, also against plain texts.
struct SharedUriByText {
  using is_transparent = void;
  std::size_t operator()(const SharedUri& uri) const noexcept { return (*this)(uri->text()); }
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  bool operator()(const SharedUri& a, const SharedUri& b) const noexcept { return same_uri(a, b); }
  bool operator()(const SharedUri& a, std::string_view b) const noexcept { return a->text() == b; }
  bool operator()(std::string_view a, const SharedUri& b) const noexcept { return a == b->text(); }
};

}  // namespace varnitel
