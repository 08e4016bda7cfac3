#pragma once
// The retriever a validator uses unless configured otherwise: http and
// https documents fetched with a GET, file URIs read from disk, every other
// scheme refused ("Unknown scheme urn"). Bounded like the loading of API
// descriptions: a 2xx answer only, redirects to http and https only and at
// most 10, bodies up to 256 MiB, documents nested up to 128 levels, and an
// overall time limit per fetch. Credentials written in a URI's user
// information are sent over https only.
//
// A retriever remembers the addresses it failed to fetch for as long as it
// lives and answers them with the same error at once, so the retries of
// one map build (which shares one retriever) do not fetch them again.

#include <chrono>  // std::chrono::milliseconds
#include <memory>  // std::shared_ptr

#include "referencing/retrieval/retriever.h"

namespace varnitel {

struct RetrieveSettings {
  /// Whether file URIs are read. Off when the API description itself was
  /// fetched from a URL: its schemas may not read the local file system.
  bool allow_file = true;
  /// The whole of one http or https fetch, connection to last byte.
  std::chrono::milliseconds time_limit{30000};
};

/// A new retriever with its own memory of failures.
std::shared_ptr<const Retriever> default_retrieve(RetrieveSettings settings = {});

}  // namespace varnitel
