// The default retriever: the scheme decides the source; the text is read as
// one JSON document (nested at most 128 levels); failures are remembered.

#include "referencing/retrieval/default_retrieve.h"

#include <mutex>          // std::mutex
#include <string>         // std::string
#include <unordered_map>  // std::unordered_map

#include "json/reader.h"
#include "referencing/retrieval/retrieve_sources.h"

namespace varnitel {
namespace {

// Fetches JSON documents by URI and remembers the ones that failed. A call to retrieve first looks
// the URI's text up in failures_, and only on a miss does fetch pick a source by scheme and parse
// the text. Errors from either step are recorded, successes are not, so a repeated request for a
// good document fetches it again. The mutex guards failures_ alone; settings_ does not change
// after construction.
class DefaultRetrieve final : public Retriever {
 public:
  explicit DefaultRetrieve(RetrieveSettings settings) : settings_(settings) {}

  std::expected<Json, RetrievalError> retrieve(const ParsedUri& uri) const override {
    std::string key(uri.text());
    {
      std::lock_guard lock(mutex_);
      if (auto failed = failures_.find(key); failed != failures_.end()) return std::unexpected(failed->second);
    }
    // The lock is released here, so a slow fetch does not hold up other threads; two threads
    // asking for one URI may both fetch it.
    auto document = fetch(uri);
    if (!document) {
      std::lock_guard lock(mutex_);
      // If another thread recorded this key first, emplace keeps that entry. The error is copied
      // because document is still returned below.
      failures_.emplace(std::move(key), document.error());
    }
    return document;
  }

 private:
  std::expected<Json, RetrievalError> fetch(const ParsedUri& uri) const {
    std::string_view scheme = uri.scheme();
    std::expected<std::string, RetrievalError> text;
    if (scheme == "http" || scheme == "https") {
      text = fetch_http(uri, settings_.time_limit);
    } else if (scheme == "file") {
      if (!settings_.allow_file)
        return std::unexpected(RetrievalError{
            "Reading local files is not allowed for a description fetched from a URL", "FileNotAllowed", {}});
      text = read_file(uri.path());
    } else {
      return std::unexpected(RetrievalError{"Unknown scheme " + std::string(scheme), "UnknownScheme", {}});
    }
    if (!text) return std::unexpected(std::move(text).error());
    auto document = parse_json(*text);
    if (!document) return std::unexpected(RetrievalError{document.error().to_string(), "JsonError", {}});
    return *std::move(document);
  }

  RetrieveSettings settings_;
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, RetrievalError> failures_;
};

}  // namespace

std::shared_ptr<const Retriever> default_retrieve(RetrieveSettings settings) {
  return std::make_shared<const DefaultRetrieve>(settings);
}

}  // namespace varnitel
