#pragma once
// The "uri" and "uri-reference" formats of the draft 6 and 7 meta-schemas
// ("$schema" a URI; "$id" and "$ref" URI references), which their checks
// assert whatever the compile options say: RFC 3986 in its ASCII form, the
// whole text consumed; "uri" also needs a scheme.
//
// Answers are kept per thread, one pair of caches per draft, in unbounded
// hash maps that every document check of that draft empties first (the
// storage stays allocated): within one document a text is parsed at most
// once per format, and no answer is carried from one document to the next.

#include <cstddef>        // std::size_t
#include <functional>     // std::equal_to, std::hash
#include <optional>       // std::optional
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <unordered_map>  // std::unordered_map

namespace varnitel {

class UriCheckCache {
 public:
  /// The stored answer for `text`.
  std::optional<bool> find(std::string_view text) const;
  void insert(std::string_view text, bool answer);
  /// Removes every answer; the table keeps its room.
  void clear() noexcept;
  std::size_t size() const noexcept { return answers_.size(); }
  /// Answers computed (parses made) since the last `clear`.
  std::size_t computed() const noexcept { return computed_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, bool, Hash, std::equal_to<>> answers_;
  std::size_t computed_ = 0;
};

/// One draft's two caches.
struct UriCheckCaches {
  UriCheckCache uri;
  UriCheckCache uri_reference;

  /// Done at the start of every document check of the draft.
  void clear() noexcept {
    uri.clear();
    uri_reference.clear();
  }
};

/// Whether `text` is a URI (a scheme required), answered from `cache` when
/// it can be.
bool uri_format_cached(UriCheckCache& cache, std::string_view text);
/// Whether `text` is a URI reference (relative references too).
bool uri_reference_format_cached(UriCheckCache& cache, std::string_view text);

/// The same with the calling thread's caches of each draft (computed
/// without them while the thread's storage is being destroyed).
bool uri_format_cached_draft6(std::string_view text);
bool uri_reference_format_cached_draft6(std::string_view text);
bool uri_format_cached_draft7(std::string_view text);
bool uri_reference_format_cached_draft7(std::string_view text);

}  // namespace varnitel
