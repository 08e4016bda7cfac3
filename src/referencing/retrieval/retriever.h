#pragma once
// How a registry build obtains a document it does not hold: one operation
// from an absolute URI (without fragment) to a JSON document or a
// retrieval error. Retrievers are shared (the build options, the validator
// options and the build hold the same one) and may be called from any
// thread, one call at a time per build.

#include <expected>  // std::expected

#include "json/value.h"
#include "referencing/error.h"
#include "referencing/uri/parsed_uri.h"

namespace varnitel {

class Retriever {
 public:
  virtual ~Retriever() = default;
  virtual std::expected<Json, RetrievalError> retrieve(const ParsedUri& uri) const = 0;
};

/// Refuses every request: a registry built with it resolves only what it
/// was given and what is embedded.
///   retrieve(any) → "Default retriever does not fetch resources" (debug
///   name "DefaultRetrieverError")
class DefaultRetriever final : public Retriever {
 public:
  std::expected<Json, RetrievalError> retrieve(const ParsedUri& uri) const override;
};

}  // namespace varnitel
