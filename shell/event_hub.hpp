#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_document.hpp"

namespace quillmere::shell {

// One window's connection to the event service: messages in the order they
// were sent, each already serialised as {"event","payload"}.
class EventStream {
 public:
  struct Message {
    std::uint64_t id;  // increasing over the life of the hub
    std::string json;
  };

  // The next message, or nothing when `timeout` passes first or the stream
  // is closed.
  std::optional<Message> next(std::chrono::milliseconds timeout);
  bool closed() const;

 private:
  friend class EventHub;
  void push(Message message);
  void close();

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Message> queue_;
  bool closed_ = false;
};

// The shell's event service. Events go to windows by label: to one window,
// or to every window. A window that has been created but has not connected
// yet (its page is loading) keeps what is sent to it, up to a bound, and
// receives it when it connects; so an event sent right after a window was
// created is not lost.
class EventHub {
 public:
  static constexpr std::size_t kPendingLimit = 256;

  void emit_to(std::string_view label, std::string_view event, const Json& payload);
  void emit_all(std::string_view event, const Json& payload);

  // A window with this label exists or is about to: keep its events until it
  // connects. `forget` drops the label when its window is gone.
  void expect(std::string_view label);
  void forget(std::string_view label);

  std::shared_ptr<EventStream> subscribe(std::string_view label);
  void unsubscribe(std::string_view label, const std::shared_ptr<EventStream>& stream);

  // Closes every stream; later subscriptions are closed at once.
  void close_all();

  // Event names: letters, digits, "-", "/", ":" and "_", not empty.
  static bool valid_event_name(std::string_view name);

 private:
  struct Window {
    std::vector<std::shared_ptr<EventStream>> streams;
    std::deque<EventStream::Message> pending;
  };
  void deliver_locked(Window& window, const EventStream::Message& message);

  std::mutex lock_;
  std::map<std::string, Window, std::less<>> windows_;
  std::uint64_t next_id_ = 1;
  bool closed_ = false;
};

}  // namespace quillmere::shell
