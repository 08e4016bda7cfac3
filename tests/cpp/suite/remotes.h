#pragma once
// The suite's remote documents, which its schemas name under
// http://localhost:1234/: served from tests/data/json-schema-test-suite/
// remotes either in-process or through another retriever at another
// address (the loopback server, reached with the default retriever).

#include <memory>  // std::shared_ptr
#include <string>  // std::string

#include "referencing/retrieval/retriever.h"

namespace varnitel::testing {

inline constexpr std::string_view kSuiteRemoteBase = "http://localhost:1234/";

/// The folder of the suite's test data.
std::string suite_root();

/// Reads http://localhost:1234/<path> from the remotes folder; anything
/// else is "not a suite remote".
class SuiteRemoteRetriever final : public Retriever {
 public:
  std::expected<Json, RetrievalError> retrieve(const ParsedUri& uri) const override;
};

/// Hands every URI under `from` to `inner` with `from` replaced by `to`;
/// other URIs go to `inner` unchanged.
class RedirectingRetriever final : public Retriever {
 public:
  RedirectingRetriever(std::string from, std::string to, std::shared_ptr<const Retriever> inner)
      : from_(std::move(from)), to_(std::move(to)), inner_(std::move(inner)) {}
  std::expected<Json, RetrievalError> retrieve(const ParsedUri& uri) const override;

 private:
  std::string from_;
  std::string to_;
  std::shared_ptr<const Retriever> inner_;
};

}  // namespace varnitel::testing
