#include "openapi/recorders/open_interaction.h"

#include <algorithm>  // std::min, std::max
#include <new>        // std::bad_alloc
#include <optional>   // std::optional
#include <string>     // std::to_string
#include <utility>    // std::move
#include <vector>     // std::vector, std::erase_if

#include "openapi/recorders/recording.h"

namespace varnitel {
namespace {

// The interaction an open exchange became: the reader's part, made when
// its batch is recorded, with the body the user read set on its response.
class ReadInteraction final : public DeferredInteraction {
 public:
  ReadInteraction(std::unique_ptr<DeferredInteraction> inner, std::optional<std::string> body, bool over_limit,
                  bool over_bound)
      : inner_(std::move(inner)), body_(std::move(body)), over_limit_(over_limit), over_bound_(over_bound) {}

  Interaction* make() override { return with_body(inner_->make()); }
  Interaction* make_counted() override { return with_body(inner_->make_counted()); }

  Interaction* with_body(Interaction* made) {
    if (made != nullptr && made->response) {
      made->response->body = std::move(body_);
      if (over_limit_) made->response->coding = BodyCoding::OverLimit;
      made->response->body_over_bound = over_bound_;
      made_ = made;
    }
    return made;
  }

  std::size_t held_bytes() const noexcept override { return inner_->held_bytes() + (body_ ? body_->size() : 0); }
  RequestLine request_line() const noexcept override { return inner_->request_line(); }
  ExchangeHead head() const override {
    ExchangeHead head = inner_->head();
    if (head.response) {
      head.response->body.reset();
      // Once made, the body lives in the made exchange: a short text moved
      // there leaves nothing behind.
      const std::optional<std::string>& body = made_ != nullptr ? made_->response->body : body_;
      if (body) head.response->body = *body;
      if (over_limit_) head.coding = BodyCoding::OverLimit;
      head.body_over_bound = over_bound_;
    }
    return head;
  }

 private:
  std::unique_ptr<DeferredInteraction> inner_;
  std::optional<std::string> body_;
  bool over_limit_;
  bool over_bound_;
  const Interaction* made_ = nullptr;
};

}  // namespace

void KeptBody::keep(std::string_view chunk) {
  if (!kept_) return;
  if (chunk.size() > kOpenBodyLimit - size_) {
    over_limit_ = true;
    forget();
    return;
  }
  if (bytes_ && !bytes_->take(chunk.size())) {
    over_bound_ = true;
    forget();
    return;
  }
  constexpr std::size_t kLargest = std::size_t{1} << 20;
  std::size_t taken = chunk.size();
  try {
    while (!chunk.empty()) {
      if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
        // Blocks grow with the body, so a small one takes little.
        std::string block;
        block.reserve(std::min(std::max(size_, chunk.size()), kLargest));
        blocks_.push_back(std::move(block));
      }
      std::string& block = blocks_.back();
      std::size_t part = std::min(chunk.size(), block.capacity() - block.size());
      block.append(chunk.substr(0, part));
      chunk.remove_prefix(part);
      size_ += part;
      taken -= part;
    }
  } catch (const std::bad_alloc&) {
    // Memory ran out: the body is lost, and what was counted for the chunk
    // and not kept goes back with it.
    if (bytes_) bytes_->give_back(taken);
    forget();
  }
}

void KeptBody::release() noexcept {
  if (bytes_) bytes_->give_back(size_);
  std::vector<std::string>().swap(blocks_);
  size_ = 0;
}

void KeptBody::forget() noexcept {
  kept_ = false;
  release();
}

void KeptBody::count_on(std::shared_ptr<OpenBytes> bytes) {
  if (kept_ && !bytes->take(size_)) {
    over_bound_ = true;
    forget();
  }
  bytes_ = std::move(bytes);
}

std::string KeptBody::take() {
  std::string joined;
  joined.reserve(size_);
  for (std::string& block : blocks_) {
    joined += block;
    std::string().swap(block);
  }
  release();
  return joined;
}

bool OpenBytes::take(std::size_t bytes) noexcept {
  std::size_t kept = kept_.load(std::memory_order_relaxed);
  do {
    if (bytes > bound_ - kept) return false;
  } while (!kept_.compare_exchange_weak(kept, kept + bytes, std::memory_order_relaxed));
  return true;
}

void OpenBytes::give_back(std::size_t bytes) noexcept { kept_.fetch_sub(bytes, std::memory_order_relaxed); }

OpenInteraction::OpenInteraction(std::unique_ptr<DeferredInteraction> interaction)
    : interaction_(std::move(interaction)) {}

void OpenInteraction::keep(std::string_view chunk) {
  std::lock_guard lock(mutex_);
  if (interaction_) body_.keep(chunk);
}

void OpenInteraction::drop() {
  std::lock_guard lock(mutex_);
  body_.forget();
}

void OpenInteraction::end() {
  std::lock_guard lock(mutex_);
  ended_ = true;
}

void OpenInteraction::abandon() {
  std::lock_guard lock(mutex_);
  if (!ended_) body_.forget();
}

bool OpenInteraction::taken() const {
  std::lock_guard lock(mutex_);
  return !interaction_;
}

RequestLine OpenInteraction::request_line() const {
  std::lock_guard lock(mutex_);
  return interaction_ ? interaction_->request_line() : RequestLine{};
}

std::unique_ptr<DeferredInteraction> OpenInteraction::take() {
  std::unique_ptr<DeferredInteraction> inner;
  std::optional<std::string> body;
  bool over_limit = false;
  bool over_bound = false;
  {
    std::lock_guard lock(mutex_);
    if (!interaction_) return nullptr;
    inner = std::move(interaction_);
    // An empty body is no body, as the readers of buffered bodies give it.
    // A body taken leaves the open ones' bytes for the queue's.
    if (ended_ && body_.kept() && body_.size() != 0) body = body_.take();
    body_.forget();
    over_limit = ended_ && body_.over_limit();
    over_bound = body_.over_bound();
  }
  return std::make_unique<ReadInteraction>(std::move(inner), std::move(body), over_limit, over_bound);
}

std::shared_ptr<OpenBytes> open_bytes_of(RecorderState& state) {
  if (!state.open_bytes) state.open_bytes = std::make_shared<OpenBytes>();
  return state.open_bytes;
}

void open_interaction(RecorderState& state, std::shared_ptr<OpenInteraction> open) {
  // Routed now, and its request body read to warn, by the call that opened
  // it: what the request holds is known now, and the response may be read
  // by some later test, or never. Its queueing routes and reads it again,
  // which costs only streamed exchanges (each warning is said once).
  std::string storage;
  RequestLine line = open->request_line();
  if (auto route = route_or_warn(state.operations, line, storage)) {
    ExchangeHead head;
    {
      std::lock_guard lock(open->mutex_);
      if (open->interaction_) head = open->interaction_->head();
    }
    head.response.reset();
    warn_of_bodies(state.operations, *route->operation, line.method, *route->template_text, head);
  }
  // Exchanges recorded already are dropped when the list would grow, so it
  // holds at most about twice the ones still open.
  if (state.open.size() == state.open.capacity())
    std::erase_if(state.open, [](const std::shared_ptr<OpenInteraction>& entry) { return entry->taken(); });
  open_bytes_of(state);
  {
    // What it kept before the map had it counts from here on.
    std::lock_guard lock(open->mutex_);
    open->body_.count_on(state.open_bytes);
  }
  state.open.push_back(std::move(open));
}

void close_interaction(RecorderState& state, OpenInteraction& open) {
  if (auto taken = open.take()) queue_interaction(state, std::move(taken));
}

void close_open_interactions(RecorderState& state) {
  std::vector<std::shared_ptr<OpenInteraction>> open;
  open.swap(state.open);
  for (const auto& entry : open) close_interaction(state, *entry);
}

}  // namespace varnitel
