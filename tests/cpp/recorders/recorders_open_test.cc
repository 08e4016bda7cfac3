// Open exchanges: recorded once, with the body only when it was read whole,
// at the latest by the map's next flush.

#include <gtest/gtest.h>

#include <functional>  // std::function
#include <memory>      // std::make_shared, std::make_unique
#include <string>      // std::string
#include <vector>      // std::vector

#include "openapi/recorders/open_interaction.h"
#include "recorders_test_util.h"

namespace varnitel {
namespace {

constexpr const char* kPets = R"({
  "openapi": "3.0.0", "info": {"title": "t", "version": "1"},
  "paths": {"/pets": {"get": {"responses": {"200": {"description": "ok"}}}}}
})";

// A buffering state, whose buffer shows what was recorded.
RecorderState buffering_state() {
  return new_recorder_state(testing::build(kPets), true, std::nullopt, std::nullopt, testing::json(kPets));
}

// An interaction made only when recorded, as the binding's readers hand it.
class Reader final : public DeferredInteraction {
 public:
  explicit Reader(double timestamp)
      : interaction_(testing::interaction(testing::request(HttpMethod::Get, "http://h/pets"),
                                          testing::response(200), timestamp)) {}
  Interaction* make() override { return &interaction_; }
  std::size_t held_bytes() const noexcept override { return 0; }
  RequestLine request_line() const noexcept override { return request_line_of(interaction_.request); }
  ExchangeHead head() const override { return exchange_head(interaction_); }

 private:
  Interaction interaction_;
};

std::shared_ptr<OpenInteraction> opened(RecorderState& state, double timestamp) {
  auto open = std::make_shared<OpenInteraction>(std::make_unique<Reader>(timestamp));
  open_interaction(state, open);
  return open;
}

TEST(OpenInteraction, TheBodyIsRecordedOnlyWhenReadWhole) {
  struct Case {
    const char* name;
    std::function<void(OpenInteraction&)> read;
    std::optional<std::string> body;
    BodyCoding coding = BodyCoding::AsSent;  // OverLimit: the recorder says why it is absent
  };
  const Case cases[] = {
      {"read whole", [](OpenInteraction& o) { o.keep("[{\"id\""), o.keep(": 1}]"), o.end(); }, "[{\"id\": 1}]"},
      {"read in part", [](OpenInteraction& o) { o.keep("[{\"id\""); }, std::nullopt},
      {"never read", [](OpenInteraction&) {}, std::nullopt},
      {"empty", [](OpenInteraction& o) { o.end(); }, std::nullopt},
      {"a chunk not kept", [](OpenInteraction& o) { o.keep("[1"), o.drop(), o.keep("]"), o.end(); }, std::nullopt},
      {"past the limit",
       [](OpenInteraction& o) { o.keep(std::string(kOpenBodyLimit, ' ')), o.keep("[]"), o.end(); }, std::nullopt,
       BodyCoding::OverLimit},
      {"past the limit, closed early",
       [](OpenInteraction& o) { o.keep(std::string(kOpenBodyLimit, ' ')), o.keep("[]"); }, std::nullopt},
      {"abandoned after the end", [](OpenInteraction& o) { o.keep("[]"), o.end(), o.abandon(); }, "[]"},
      {"abandoned before the end", [](OpenInteraction& o) { o.keep("[]"), o.abandon(), o.end(); }, std::nullopt},
      {"read after closing", [](OpenInteraction& o) { o.keep("[]"), o.end(); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecorderState state = buffering_state();
    auto open = opened(state, 5.0);
    if (std::string_view(c.name) == "read after closing") close_interaction(state, *open);
    c.read(*open);
    close_interaction(state, *open);
    close_interaction(state, *open);  // once only
    flush_buffered_interactions(state);
    ASSERT_EQ(state.interactions->size(), 1u);
    const Interaction& recorded = (*state.interactions)[0].interaction;
    EXPECT_EQ(recorded.timestamp, 5.0);
    EXPECT_EQ(recorded.response->body, c.body);
    EXPECT_EQ(recorded.response->coding, c.coding);
    EXPECT_TRUE(open->taken());
  }
}

// An exchange nobody closes is recorded by the next flush as it stands; a
// close after that records nothing more.
TEST(OpenInteraction, AFlushRecordsWhatIsStillOpen) {
  RecorderState state = buffering_state();
  auto unread = opened(state, 1.0);
  auto whole = opened(state, 2.0);
  whole->keep("[]");
  whole->end();
  flush_buffered_interactions(state);
  ASSERT_EQ(state.interactions->size(), 2u);
  EXPECT_EQ((*state.interactions)[0].interaction.response->body, std::nullopt);
  EXPECT_EQ((*state.interactions)[1].interaction.response->body, "[]");
  EXPECT_TRUE(state.open.empty());
  unread->keep("[]");
  unread->end();
  close_interaction(state, *unread);
  EXPECT_EQ(state.interactions->size(), 2u);

  // Without buffering the same exchanges count.
  RecorderState counted = new_recorder_state(testing::build(kPets), false, std::nullopt, std::nullopt, Json());
  opened(counted, 1.0);
  flush_buffered_interactions(counted);
  EXPECT_EQ(testing::find_operation(counted.operations, "/pets", HttpMethod::Get)->hits, 1u);
}

// The open exchanges of a map keep what the client read up to one bound
// together: the one whose chunk would pass it is recorded without a body,
// said once per operation, and what an exchange gives back (recorded,
// dropped, abandoned) serves the others.
TEST(OpenInteraction, TheBytesKeptTogetherAreBounded) {
  RecorderState state = buffering_state();
  constexpr std::size_t kBound = std::size_t{3} << 20;  // the map's own is 256 MiB
  state.open_bytes = std::make_shared<OpenBytes>(kBound);
  const std::string third(kBound / 3 + 1, ' ');
  auto first = opened(state, 1.0);
  auto second = opened(state, 2.0);
  first->keep("[");
  first->keep(third);
  second->keep(third);
  second->keep(third);  // passes the bound
  EXPECT_EQ(state.open_bytes->kept(), third.size() + 1);
  first->keep(third);
  first->keep("]");
  first->end();
  auto alone = opened(state, 3.0);
  alone->keep(std::string(kBound - 2 * third.size() - 2, ' '));  // fills the bound
  // Read before the map had it: counted when it does, and past the bound.
  auto late = std::make_shared<OpenInteraction>(std::make_unique<Reader>(4.0));
  late->keep("[]");
  open_interaction(state, late);
  late->end();
  alone->abandon();
  EXPECT_EQ(state.open_bytes->kept(), 2 * third.size() + 2);
  auto after = opened(state, 5.0);
  after->keep("[1]");
  after->end();
  flush_buffered_interactions(state);
  EXPECT_EQ(state.open_bytes->kept(), 0u);

  ASSERT_EQ(state.interactions->size(), 5u);
  std::vector<std::optional<std::string>> bodies;
  for (const BufferedInteraction& entry : *state.interactions) bodies.push_back(entry.interaction.response->body);
  EXPECT_EQ(bodies, (std::vector<std::optional<std::string>>{"[" + third + third + "]", std::nullopt, std::nullopt,
                                                             std::nullopt, "[1]"}));
  EXPECT_EQ(take_warnings(state),
            std::vector<std::string>{"A streamed response of GET /pets is recorded without its body: the streamed "
                                     "responses left open kept more than 256 MiB of what the client read, together "
                                     "(said once for this operation)"});
}

// Exchanges recorded at their close leave the map's list, however many
// pass; the ones still open stay.
TEST(OpenInteraction, ClosedExchangesLeaveTheList) {
  RecorderState state = buffering_state();
  auto kept_open = opened(state, 0.0);
  for (int i = 0; i < 10000; ++i) close_interaction(state, *opened(state, 1.0 + i));
  EXPECT_LE(state.open.size(), 64u);
  EXPECT_EQ(state.interactions->size(), 10000u);
  flush_buffered_interactions(state);
  EXPECT_EQ(state.interactions->size(), 10001u);
  EXPECT_EQ(state.interactions->back().interaction.timestamp, 0.0);
}

}  // namespace
}  // namespace varnitel
