// Open exchanges: recorded once, with the body only when it was read whole,
// at the latest by the map's next flush.

#include <gtest/gtest.h>

#include <functional>  // std::function
#include <memory>      // std::make_shared, std::make_unique
#include <string>      // std::string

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
  std::size_t body_bytes() const noexcept override { return 0; }
  RequestLine request_line() const noexcept override { return request_line_of(interaction_.request); }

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
