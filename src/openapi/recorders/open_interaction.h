#pragma once
// An exchange whose response body the client is still reading. A client
// integration must never read a streamed body ahead of its user (an endless
// stream would never return), so the body is kept as the user reads it and
// the exchange is recorded once: when the body has been read to its end
// (with that body), or when the user closes it or the map next flushes
// (without a body unless it was read to its end).
// Tested by tests/cpp/recorders/recorders_open_test.cc.

#include <cstddef>      // std::size_t
#include <memory>       // std::unique_ptr, std::shared_ptr
#include <mutex>        // std::mutex
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "openapi/recorders/core.h"

namespace varnitel {

/// A body kept past this many bytes is dropped and recorded as absent: an
/// endless stream read for long must not grow without bound beside the user.
inline constexpr std::size_t kOpenBodyLimit = std::size_t{64} << 20;

class OpenInteraction {
 public:
  /// `interaction` without its response body, which is what the user reads.
  explicit OpenInteraction(std::unique_ptr<DeferredInteraction> interaction);

  /// A chunk the user read, kept up to `kOpenBodyLimit` bytes in all.
  void keep(std::string_view chunk);
  /// A chunk that cannot be kept exactly: the body is recorded as absent.
  void drop();
  /// The user read the body to its end.
  void end();
  /// Whether `take` has given the interaction away.
  bool taken() const;
  /// The request's line while the interaction is here; an empty one after.
  RequestLine request_line() const;

  /// The interaction to record, its body the bytes read when the body was
  /// read whole and absent otherwise; nullptr once taken.
  std::unique_ptr<DeferredInteraction> take();

 private:
  mutable std::mutex mutex_;  // the reader's thread against the map's flush
  std::unique_ptr<DeferredInteraction> interaction_;
  std::string body_;
  bool ended_ = false;
  bool kept_ = true;
  bool over_limit_ = false;  // dropped for passing the limit: said so
};

/// Hands the map an open exchange, which its next flush records at the
/// latest; one whose request matches no operation is warned of now.
void open_interaction(RecorderState& state, std::shared_ptr<OpenInteraction> open);

/// Queues `open` now, as it stands, unless it was recorded already.
void close_interaction(RecorderState& state, OpenInteraction& open);

/// Queues every open exchange as it stands; `flush_buffered_interactions`
/// starts so.
void close_open_interactions(RecorderState& state);

}  // namespace varnitel
