#pragma once
// Helpers of the reference resolution tests: JSON from text, a retriever
// serving texts from a map (and logging what it was asked for), and a
// registry built from one schema.

#include <gtest/gtest.h>

#include <map>     // std::map
#include <memory>  // std::shared_ptr
#include <mutex>   // std::mutex
#include <string>  // std::string
#include <vector>  // std::vector

#include "json/reader.h"
#include "referencing/registry.h"
#include "referencing/uri/uri.h"

namespace varnitel::testing {

inline Json json(std::string_view text) {
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : Json();
}

class MapRetriever final : public Retriever {
 public:
  explicit MapRetriever(std::map<std::string, std::string> texts = {}) : texts_(std::move(texts)) {}

  std::expected<Json, RetrievalError> retrieve(const ParsedUri& uri) const override {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(uri.text());
    auto found = texts_.find(std::string(uri.text()));
    if (found == texts_.end()) return std::unexpected(RetrievalError{"not served here", "MapRetrieverError", {}});
    return json(found->second);
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::map<std::string, std::string> texts_;
  mutable std::mutex mutex_;
  mutable std::vector<std::string> calls_;
};

/// A registry holding `schema` under `uri` (the default base when empty),
/// registered under `draft`, which is also the build's draft.
inline std::expected<Registry, ReferenceError> build_with(const Json& schema, Draft draft,
                                                          std::shared_ptr<const Retriever> retriever = nullptr,
                                                          std::string_view uri = kDefaultBaseUri,
                                                          const Registry* parent = nullptr) {
  RegistryInput input;
  input.add(*parse_uri(uri), ResourceInput::resource(schema, draft));
  if (retriever) input.retriever = std::move(retriever);
  input.draft = draft;
  input.parent = parent;
  return build_registry(std::move(input));
}

/// The URI text, or the error message.
template <class Result>
std::string text_or_error(const Result& result) {
  return result ? std::string((*result)->text()) : result.error().message();
}

}  // namespace varnitel::testing
