/*
 * Checks the hub's routing, parking, forgetting, closing and name rules from a single thread. Each
 * emit has queued its message before it returns, so the tests can emit first and then drain a
 * stream without any synchronisation of their own.
 */
#include "shell/event_hub.hpp"

#include <gtest/gtest.h>

namespace quillmere::shell {
namespace {

using namespace std::chrono_literals;

// Stops at the first 10 ms without a message, so it suits only events that were already emitted.
std::vector<std::string> drain(EventStream& stream) {
  std::vector<std::string> got;
  while (auto message = stream.next(10ms)) got.push_back(message->json);
  return got;
}

std::string message(const char* event) {
  return std::string(R"({"event":")") + event + R"(","payload":null})";
}

TEST(EventHub, EventsGoToTheirWindowInOrder) {
  EventHub hub;
  auto main = hub.subscribe("main");
  auto automation = hub.subscribe("automation");
  hub.emit_to("main", "automation-open-settings", nullptr);
  hub.emit_all("launch-open-paths", nullptr);
  hub.emit_to("automation", "automation-jobs-updated", Json{{"n", 1}});
  EXPECT_EQ(drain(*main),
            (std::vector<std::string>{message("automation-open-settings"), message("launch-open-paths")}));
  EXPECT_EQ(drain(*automation), (std::vector<std::string>{message("launch-open-paths"),
                                                          R"({"event":"automation-jobs-updated","payload":{"n":1}})"}));
}

TEST(EventHub, AWindowStillLoadingGetsWhatWasSentMeanwhile) {
  EventHub hub;
  hub.expect("automation");
  hub.emit_all("automation-jobs-updated", nullptr);
  // This emit creates the entry for main. It comes after emit_all, so main must receive this event
  // alone.
  hub.emit_to("main", "automation-open-settings", nullptr);  // main not created yet
  EXPECT_EQ(drain(*hub.subscribe("automation")), std::vector<std::string>{message("automation-jobs-updated")});
  EXPECT_EQ(drain(*hub.subscribe("main")), std::vector<std::string>{message("automation-open-settings")});
}

TEST(EventHub, ForgottenWindowsLoseTheirEventsAndPendingIsBounded) {
  EventHub hub;
  // No expect is needed: emit_to makes the entry and parks the event, which forget then discards.
  hub.emit_to("main", "a", nullptr);
  hub.forget("main");
  EXPECT_TRUE(drain(*hub.subscribe("main")).empty());

  hub.expect("automation");
  // Sends payloads 0 to 265; the limit of 256 drops 0 to 9, leaving 10 at the front.
  for (std::size_t i = 0; i < EventHub::kPendingLimit + 10; ++i) hub.emit_to("automation", "x", Json(i));
  const auto got = drain(*hub.subscribe("automation"));
  ASSERT_EQ(got.size(), EventHub::kPendingLimit);
  EXPECT_EQ(got.front(), R"({"event":"x","payload":10})");  // the oldest went first
}

TEST(EventHub, IdsIncreaseAndClosingEndsStreams) {
  EventHub hub;
  auto stream = hub.subscribe("main");
  hub.emit_to("main", "a", nullptr);
  hub.emit_all("b", nullptr);
  const auto first = stream->next(10ms);
  const auto second = stream->next(10ms);
  ASSERT_TRUE(first && second);
  EXPECT_LT(first->id, second->id);
  hub.close_all();
  EXPECT_TRUE(stream->closed());
  // Subscribing after close_all yields a stream that is already closed, not a null pointer.
  EXPECT_TRUE(hub.subscribe("main")->closed());
}

TEST(EventHub, EventNames) {
  for (const char* name : {"automation-jobs-updated", "a/b:c_d", "X1"})
    EXPECT_TRUE(EventHub::valid_event_name(name)) << name;
  // The "ä" is more than one byte in UTF-8, and none of them falls in the allowed ranges.
  for (const char* name : {"", "a b", "a.b", "ä", "a\n"}) EXPECT_FALSE(EventHub::valid_event_name(name)) << name;
}

}  // namespace
}  // namespace quillmere::shell
