#include "openapi/recorders/open_interaction.h"

#include <optional>  // std::optional
#include <string>    // std::string
#include <utility>   // std::move
#include <vector>    // std::vector, std::erase_if

#include "openapi/recorders/recording.h"

namespace varnitel {
namespace {

// The interaction an open exchange became: the reader's part, made when
// its batch is recorded, with the body the user read set on its response.
class ReadInteraction final : public DeferredInteraction {
 public:
  ReadInteraction(std::unique_ptr<DeferredInteraction> inner, std::optional<std::string> body, bool over_limit)
      : inner_(std::move(inner)), body_(std::move(body)), over_limit_(over_limit) {}

  Interaction* make() override {
    Interaction* made = inner_->make();
    if (made != nullptr && made->response) {
      made->response->body = std::move(body_);
      if (over_limit_) made->response->coding = BodyCoding::OverLimit;
    }
    return made;
  }

  std::size_t body_bytes() const noexcept override { return inner_->body_bytes() + (body_ ? body_->size() : 0); }
  RequestLine request_line() const noexcept override { return inner_->request_line(); }

 private:
  std::unique_ptr<DeferredInteraction> inner_;
  std::optional<std::string> body_;
  bool over_limit_;
};

}  // namespace

OpenInteraction::OpenInteraction(std::unique_ptr<DeferredInteraction> interaction)
    : interaction_(std::move(interaction)) {}

void OpenInteraction::keep(std::string_view chunk) {
  std::lock_guard lock(mutex_);
  if (!kept_ || !interaction_) return;
  if (chunk.size() > kOpenBodyLimit - body_.size()) {
    kept_ = false;
    over_limit_ = true;
    std::string().swap(body_);
    return;
  }
  body_.append(chunk);
}

void OpenInteraction::drop() {
  std::lock_guard lock(mutex_);
  kept_ = false;
  std::string().swap(body_);
}

void OpenInteraction::end() {
  std::lock_guard lock(mutex_);
  ended_ = true;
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
  {
    std::lock_guard lock(mutex_);
    if (!interaction_) return nullptr;
    inner = std::move(interaction_);
    // An empty body is no body, as the readers of buffered bodies give it.
    if (ended_ && kept_ && !body_.empty()) body = std::move(body_);
    over_limit = ended_ && over_limit_;
    std::string().swap(body_);
  }
  return std::make_unique<ReadInteraction>(std::move(inner), std::move(body), over_limit);
}

void open_interaction(RecorderState& state, std::shared_ptr<OpenInteraction> open) {
  // Routed now for its warning, by the call that opened it; its queueing
  // routes it again, which costs only streamed exchanges.
  std::string storage;
  route_or_warn(state.operations, open->request_line(), storage);
  // Exchanges recorded already are dropped when the list would grow, so it
  // holds at most about twice the ones still open.
  if (state.open.size() == state.open.capacity())
    std::erase_if(state.open, [](const std::shared_ptr<OpenInteraction>& entry) { return entry->taken(); });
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
