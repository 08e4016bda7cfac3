// The recorder state and its entry points: interactions are recorded at
// once or a batch at a time, or buffered for a distributed run and recorded
// when the binding next reads statistics (a flush), which also records the
// exchanges whose bodies are still open. Buffered entries stay
// after the flush, below the processed mark, until the transport drains
// them; queued ones are dropped once recorded.
// Tested by tests/cpp/recorders/recorders_state_test.cc.

#include "openapi/recorders/core.h"

#include <algorithm>  // std::max
#include <string>     // std::string
#include <utility>    // std::exchange

#include "openapi/recorders/open_interaction.h"
#include "openapi/recorders/recording.h"

namespace varnitel {

RecorderState new_recorder_state(OperationsMap operations, bool buffering, std::optional<std::string> base_path,
                                 std::optional<std::string> location, Json schema) {
  RecorderState state;
  state.operations = std::move(operations);
  if (buffering) {
    state.interactions.emplace();
    state.base_path = std::move(base_path);
    state.location = std::move(location);
    state.schema = std::move(schema);
  }
  return state;
}

namespace {

// A batch: at most this many exchanges, or this many bytes of bodies and
// URLs, wait. On a Flask test client a batch of 256 took a quarter less per
// exchange than recording each at once, and a few dozen took half that
// gain; the bytes bound what waiting exchanges hold (a fuzzer's megabyte
// paths as much as large bodies).
constexpr std::size_t kBatchLength = 256;
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
// An exchange with a body this large is recorded at once, after the batch
// before it, a side at a time (record_at_once): whatever its size, its
// values are traced as soon as they are read, and never held together; so
// is one whose two bodies both come in a Content-Encoding. A batch holds
// the values of at most this many bytes of bodies read on arrival, undone
// of their coding or as sent (kept values take a few times their bytes,
// and the allocator and the caches pay for what waits), and the texts of
// bodies undone count with the bytes as sent: the batch is recorded when
// either passes its bound.
constexpr std::size_t kAtOnceBody = std::size_t{16} << 10;
constexpr std::size_t kHeldValueBytes = std::size_t{64} << 10;

std::size_t largest_body(const ExchangeHead& head) noexcept {
  std::size_t size = head.request.body ? head.request.body->size() : 0;
  if (head.response && head.response->body) size = std::max(size, head.response->body->size());
  return size;
}

// Whether both bodies wait to be undone of a Content-Encoding: how large
// each is comes out only as it is, too late to keep the two apart.
bool both_coded(const ExchangeHead& head) noexcept {
  auto coded = [](const BodyHead& side) { return side.body && !side.body->empty() && side.content_encoding; };
  return coded(head.request) && head.response && head.coding == BodyCoding::AsSent && coded(*head.response);
}

// What the read on arrival keeps for the batch beyond the exchange's own
// bytes: the bodies it undid of their coding, which wait as texts, and the
// bytes of the bodies it read into values (a long JSON body handed to
// record(), a body of another media type), undone or as sent.
struct Kept {
  std::size_t texts = 0;
  std::size_t values = 0;
};

Kept kept_by_read(const ReadBodies& read, const ExchangeHead& head) noexcept {
  Kept kept;
  const std::size_t response = read.response_decoded ? read.response_decoded->size() : 0;
  kept.texts = read.decoded.size() + response;
  auto valued = [](const std::optional<ReadBody>& body) { return body && body->value; };
  bool request_valued = valued(read.taken);
  for (const ReadBody& also : read.also_taken) request_valued = request_valued || also.value;
  if (request_valued) {
    if (read.request == ReadBodies::Request::Decoded)
      kept.values += read.decoded.size();
    else if (head.request.body)
      kept.values += head.request.body->size();
  }
  if (valued(read.response)) {
    if (read.response_decoded)
      kept.values += response;
    else if (head.response && head.response->body)
      kept.values += head.response->body->size();
  }
  return kept;
}

std::size_t held_bytes(const Interaction& interaction) noexcept {
  // The URL's text, and its parts again in the parsed form.
  std::size_t bytes = 2 * interaction.request.url_text.size();
  if (interaction.request.body) bytes += interaction.request.body->size();
  if (interaction.response && interaction.response->body) bytes += interaction.response->body->size();
  return bytes;
}

// An interaction queued already made.
class MadeInteraction final : public DeferredInteraction {
 public:
  explicit MadeInteraction(std::unique_ptr<Interaction> interaction) : interaction_(std::move(interaction)) {}
  Interaction* make() override { return interaction_.get(); }
  std::size_t held_bytes() const noexcept override { return varnitel::held_bytes(*interaction_); }
  RequestLine request_line() const noexcept override { return request_line_of(interaction_->request); }
  ExchangeHead head() const override { return exchange_head(*interaction_); }

 private:
  std::unique_ptr<Interaction> interaction_;
};

// The queue is taken first, so an exchange is never recorded twice. The
// batch is made whole, then recorded whole, so the code of each step stays
// in the processor's instruction cache for all the exchanges: together the
// two outgrow it.
[[gnu::noinline]] void record_queued(RecorderState& state) {
  if (state.queued.empty()) return;
  std::vector<QueuedInteraction> batch;
  batch.swap(state.queued);
  state.queued_bytes = 0;
  state.held_value_bytes = 0;
  std::vector<const Interaction*> made;
  made.reserve(batch.size());
  for (const QueuedInteraction& queued : batch) made.push_back(queued.interaction->make_counted());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (made[i] != nullptr) record_routed(state.operations, *made[i], batch[i].route, batch[i].read);
    batch[i] = {};  // freed while its memory is fresh
  }
  batch.clear();
  state.queued.swap(batch);  // keeps the capacity
}

}  // namespace

namespace {

// Every interaction is routed and its bodies read on arrival: what they
// hold is known then, so the call that hands it over says what goes
// unchecked, whenever its batch is recorded. A buffering map only warns
// then: its flush records, reading them again.
void read_to_warn(OperationsMap& map, const RequestLine& line, const ExchangeHead& head) {
  std::string storage;
  if (auto route = route_or_warn(map, line, storage))
    warn_of_bodies(map, *route->operation, line.method, *route->template_text, head);
}

}  // namespace

void record_interaction(RecorderState& state, Interaction interaction) {
  if (!state.interactions) {
    record_queued(state);
    process_interaction(state.operations, interaction);
    return;
  }
  read_to_warn(state.operations, request_line_of(interaction.request), exchange_head(interaction));
  state.interactions->push_back({std::move(interaction), std::nullopt});
}

void queue_interaction(RecorderState& state, std::unique_ptr<Interaction> interaction, ArrivalRead read) {
  queue_interaction(state, std::make_unique<MadeInteraction>(std::move(interaction)), read);
}

void queue_interaction(RecorderState& state, std::unique_ptr<DeferredInteraction> interaction, ArrivalRead read) {
  OperationsMap& map = state.operations;
  const RequestLine line = interaction->request_line();
  if (state.interactions) {
    read_to_warn(map, line, interaction->head());
    if (Interaction* made = interaction->make()) state.interactions->push_back({std::move(*made), std::nullopt});
    return;
  }
  std::unique_ptr<std::string> storage;
  std::string local;
  if (!map.fragment_templates.empty()) storage = std::make_unique<std::string>();
  auto route = route_or_warn(map, line, storage ? *storage : local);
  if (!route) return;  // counts for nothing, and was warned of
  const std::size_t bytes = interaction->held_bytes();
  const ExchangeHead head = interaction->head();
  const std::size_t largest = largest_body(head);
  if (largest >= kAtOnceBody || state.queued.size() + 1 >= kBatchLength ||
      state.queued_bytes + bytes >= kBatchBytes || both_coded(head)) {
    // It fills the batch, or holds a large body: the batch is recorded
    // now, then this one.
    record_queued(state);
    // The head again, once made: making may move a body it views.
    if (const Interaction* made = interaction->make_counted())
      record_at_once(map, *made, interaction->head(), *route);
    return;
  }
  // Made where it waits, whole before the read, so what the read finds is
  // not moved there.
  QueuedInteraction& queued = state.queued.emplace_back();
  queued.storage = std::move(storage);
  queued.route = std::move(*route);
  state.queued_bytes += bytes;
  queued.interaction = std::move(interaction);
  read_bodies(map, *queued.route.operation, line.method, *queued.route.template_text, head, queued.read, read);
  // A body small as sent may be large undone: what the read kept counts,
  // a text as the bytes it is, a value as the values that wait.
  const Kept kept = kept_by_read(queued.read, head);
  state.queued_bytes += kept.texts;
  state.held_value_bytes += kept.values;
  if (state.held_value_bytes >= kHeldValueBytes || state.queued_bytes >= kBatchBytes) record_queued(state);
}

void flush_buffered_interactions(RecorderState& state) {
  if (!state.open.empty()) close_open_interactions(state);
  record_queued(state);
  if (!state.interactions) return;
  std::vector<BufferedInteraction>& buffer = *state.interactions;
  struct Rereading {
    OperationsMap& map;
    explicit Rereading(OperationsMap& m) : map(m) { map.rereading = true; }
    ~Rereading() { map.rereading = false; }
  } rereading(state.operations);
  // Replaying records nothing into the buffer, so its length is fixed here.
  for (std::size_t i = state.processed; i < buffer.size(); ++i) {
    const BufferedInteraction& entry = buffer[i];
    if (entry.path)
      process_explicit_interactions(state.operations, entry.interaction.request.method, *entry.path,
                                    std::span(&entry.interaction, 1));
    else
      process_interaction(state.operations, entry.interaction);
  }
  state.processed = buffer.size();
}

std::vector<std::string> take_warnings(RecorderState& state) {
  state.operations.warning_marks.clear();
  return std::exchange(state.operations.warnings, {});
}

PendingWarnings take_pending_warnings(RecorderState& state) {
  return {std::exchange(state.operations.warnings, {}), std::exchange(state.operations.warning_marks, {})};
}

void unsay(RecorderState& state, const WarningMark& mark) {
  switch (mark.kind) {
    case WarningMark::Kind::None: return;
    case WarningMark::Kind::Key: state.operations.unmatched_warned.erase(mark.key); return;
    case WarningMark::Kind::Body: mark.operation->warned &= static_cast<std::uint16_t>(~mark.body); return;
    case WarningMark::Kind::Stop:
      // The values stopped so far were told of to no one; the next one is.
      mark.keywords->stop_said = false;
      mark.keywords->stops_unheard = mark.keywords->stopped_values;
      return;
  }
}

void record_error(RecorderState& state, HttpMethod method, std::string_view path, std::string_view message) {
  if (state.interactions) state.errors.push_back({std::string(path), std::string(message), method});
  OperationsMap& map = state.operations;
  std::string text;
  if (map.base_path) {
    text.reserve(map.base_path->size() + path.size());
    text.append(*map.base_path);
  }
  text.append(path);
  auto index = find_path_entry(map.paths, text);
  Operation* operation = index ? find_operation_slot(map.paths[*index].item, method) : nullptr;
  if (operation != nullptr) {
    operation->errors.emplace(message);
    return;
  }
  // A concrete path or one with the base path in front names nothing, and
  // the message would be lost without a word; once per method and path.
  std::string named = method_and_path(method, path);
  warn_once(map, "record_error " + named,
            "record_error for " + named +
                " names no operation of the API description and is attached to none: it takes a path template as "
                "the description writes it, without the base path");
}

}  // namespace varnitel
