// The refusing retriever.

#include "referencing/retrieval/retriever.h"

namespace varnitel {

// Ignores the URI and does no I/O, so the outcome is one fixed error.
std::expected<Json, RetrievalError> DefaultRetriever::retrieve(const ParsedUri&) const {
  return std::unexpected(RetrievalError{"Default retriever does not fetch resources", "DefaultRetrieverError", {}});
}

}  // namespace varnitel
