// The suite's remote documents.

#include "suite/remotes.h"

#include <fstream>   // std::ifstream
#include <iterator>  // std::istreambuf_iterator

#include "json/reader.h"
#include "referencing/uri/uri.h"

namespace varnitel::testing {

// Supplies the suite's remote documents to whatever retrieves by URI. One retriever maps a URI
// under the suite's base to a file in the remotes folder and parses it; the other swaps the start
// of a URI and passes the request to an inner retriever. A missing file, a parse error or a bad
// URI comes back as a RetrievalError value.
std::string suite_root() { return std::string(VARNITEL_TESTDATA) + "/json-schema-test-suite"; }

std::expected<Json, RetrievalError> SuiteRemoteRetriever::retrieve(const ParsedUri& uri) const {
  std::string_view text = uri.text();
  // Refusing ".." keeps the path built below inside the remotes folder.
  if (!text.starts_with(kSuiteRemoteBase) || text.find("..") != std::string_view::npos)
    return std::unexpected(RetrievalError{"not a suite remote", "SuiteRemote", {}});
  std::ifstream in(suite_root() + "/remotes/" + std::string(text.substr(kSuiteRemoteBase.size())), std::ios::binary);
  if (!in) return std::unexpected(RetrievalError{"no such suite remote", "SuiteRemote", {}});
  auto document = parse_json(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  if (!document) return std::unexpected(RetrievalError{document.error().to_string(), "SuiteRemote", {}});
  return *std::move(document);
}

std::expected<Json, RetrievalError> RedirectingRetriever::retrieve(const ParsedUri& uri) const {
  if (!uri.text().starts_with(from_)) return inner_->retrieve(uri);
  // The new text is parsed again because inner_ takes a ParsedUri.
  auto moved = parse_uri(to_ + std::string(uri.text().substr(from_.size())));
  if (!moved) return std::unexpected(RetrievalError{moved.error().message(), "Redirecting", {}});
  return inner_->retrieve(*moved);
}

}  // namespace varnitel::testing
