#pragma once
// An exchange whose response body the client is still reading. A client
// integration must never read a streamed body ahead of its user (an endless
// stream would never return), so the body is kept as the user reads it and
// the exchange is recorded once: when the body has been read to its end
// (with that body), or when the user closes it or the map next flushes
// (without a body unless it was read to its end).
// Tested by tests/cpp/recorders/recorders_open_test.cc.

#include <atomic>       // std::atomic
#include <cstddef>      // std::size_t
#include <memory>       // std::unique_ptr, std::shared_ptr
#include <mutex>        // std::mutex
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "openapi/recorders/core.h"

namespace varnitel {

/// A body kept past this many bytes is dropped and recorded as absent: an
/// endless stream read for long must not grow without bound beside the user.
inline constexpr std::size_t kOpenBodyLimit = std::size_t{64} << 20;

/// What the open exchanges of one map keep, together, at most: many
/// streams read far and left open hold no more than that until the next
/// flush. The exchange whose chunk would pass it drops what it kept and is
/// recorded without a body, with a warning.
inline constexpr std::size_t kOpenBytesBound = std::size_t{256} << 20;

/// The bytes the open exchanges of one map keep, against their bound
/// (`kOpenBytesBound`; tests set a smaller one); readers on any thread take
/// and give back.
class OpenBytes {
 public:
  explicit OpenBytes(std::size_t bound = kOpenBytesBound) noexcept : bound_(bound) {}
  /// Counts `bytes` more, unless the total would pass the bound.
  bool take(std::size_t bytes) noexcept;
  void give_back(std::size_t bytes) noexcept;
  std::size_t kept() const noexcept { return kept_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::size_t> kept_{0};
  std::size_t bound_;
};

/// What a reader keeps of a body its user reads, chunk by chunk: at most
/// `kOpenBodyLimit` bytes, counted on the map's `OpenBytes` once it has
/// them; past either, the body is no longer kept and why is noted. Kept in
/// blocks of up to a MiB: keeping more never copies what is kept, as a
/// string doubling its buffer does, so a body takes its size.
class KeptBody {
 public:
  KeptBody() = default;
  KeptBody(const KeptBody&) = delete;  // its bytes count on the map's
  KeptBody& operator=(const KeptBody&) = delete;
  ~KeptBody() { forget(); }

  /// Keeps `chunk` while the body is kept.
  void keep(std::string_view chunk);
  /// The body is no longer kept (a chunk that cannot be kept exactly, a
  /// reader gone); its bytes go.
  void forget() noexcept;
  /// Counts what is kept, and what comes, on the map's `bytes`; past their
  /// bound already, the body is no longer kept.
  void count_on(std::shared_ptr<OpenBytes> bytes);

  bool kept() const noexcept { return kept_; }
  std::size_t size() const noexcept { return size_; }
  /// Dropped for passing `kOpenBodyLimit` alone, or the map's bound with
  /// the others: each said where the exchange is recorded.
  bool over_limit() const noexcept { return over_limit_; }
  bool over_bound() const noexcept { return over_bound_; }
  /// The bytes in one string, given back to the map's count; nothing is
  /// kept after.
  std::string take();

 private:
  void release() noexcept;  // the blocks, and their count on the map's

  std::vector<std::string> blocks_;
  std::size_t size_ = 0;
  std::shared_ptr<OpenBytes> bytes_;  // the map's, once it has the body
  bool kept_ = true;
  bool over_limit_ = false;
  bool over_bound_ = false;
};

class OpenInteraction {
 public:
  /// `interaction` without its response body, which is what the user reads.
  explicit OpenInteraction(std::unique_ptr<DeferredInteraction> interaction);
  OpenInteraction(const OpenInteraction&) = delete;
  OpenInteraction& operator=(const OpenInteraction&) = delete;

  /// A chunk the user read, kept as `KeptBody` keeps it.
  void keep(std::string_view chunk);
  /// A chunk that cannot be kept exactly: the body is recorded as absent.
  void drop();
  /// The user read the body to its end.
  void end();
  /// The reader is gone: what it kept serves nothing unless it read to the
  /// end.
  void abandon();
  /// Whether `take` has given the interaction away.
  bool taken() const;
  /// The request's line while the interaction is here; an empty one after.
  RequestLine request_line() const;

  /// The interaction to record, its body the bytes read when the body was
  /// read whole and kept, absent otherwise; nullptr once taken.
  std::unique_ptr<DeferredInteraction> take();

 private:
  friend void open_interaction(RecorderState& state, std::shared_ptr<OpenInteraction> open);

  mutable std::mutex mutex_;  // the reader's thread against the map's flush
  std::unique_ptr<DeferredInteraction> interaction_;
  KeptBody body_;
  bool ended_ = false;
};

/// The count of the bytes the map's open exchanges keep, made on first use:
/// a client that keeps a stream's bytes itself counts them there too.
std::shared_ptr<OpenBytes> open_bytes_of(RecorderState& state);

/// Hands the map an open exchange, which its next flush records at the
/// latest; from now on it keeps its bytes against the map's bound. One whose
/// request matches no operation is warned of now.
void open_interaction(RecorderState& state, std::shared_ptr<OpenInteraction> open);

/// Queues `open` now, as it stands, unless it was recorded already.
void close_interaction(RecorderState& state, OpenInteraction& open);

/// Queues every open exchange as it stands; `flush_buffered_interactions`
/// starts so.
void close_open_interactions(RecorderState& state);

}  // namespace varnitel
