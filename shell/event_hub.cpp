/*
 * Turns events into compact JSON and hands them to per-window queues that readers drain with a
 * timed wait. An emit takes the hub's lock, finds the window by label and either pushes to its
 * streams or parks the message until one subscribes. The hub calls into a stream while holding its
 * own lock, and a stream never takes the hub's, so the lock order is always hub first.
 */
#include "shell/event_hub.hpp"

#include <algorithm>

namespace quillmere::shell {
namespace {

std::string serialise(std::string_view event, const Json& payload) {
  Json message = Json::object();
  message["event"] = std::string(event);
  message["payload"] = payload;
  return to_compact_json(message);
}

}  // namespace

std::optional<EventStream::Message> EventStream::next(std::chrono::milliseconds timeout) {
  std::unique_lock guard(lock_);
  wake_.wait_for(guard, timeout, [this] { return closed_ || !queue_.empty(); });
  // Tests the queue, not closed_, so messages queued before a close are still handed out; a
  // closed, empty stream returns at once.
  if (queue_.empty()) return std::nullopt;
  Message message = std::move(queue_.front());
  queue_.pop_front();
  return message;
}

bool EventStream::closed() const {
  std::lock_guard guard(lock_);
  return closed_;
}

void EventStream::push(Message message) {
  {
    std::lock_guard guard(lock_);
    if (closed_) return;
    queue_.push_back(std::move(message));
  }
  wake_.notify_all();
}

void EventStream::close() {
  {
    std::lock_guard guard(lock_);
    closed_ = true;
  }
  wake_.notify_all();
}

// The caller must hold lock_. Without a stream the message is parked, and message 257 pushes out
// the oldest.
void EventHub::deliver_locked(Window& window, const EventStream::Message& message) {
  if (window.streams.empty()) {
    window.pending.push_back(message);
    if (window.pending.size() > kPendingLimit) window.pending.pop_front();
    return;
  }
  for (const auto& stream : window.streams) stream->push(message);
}

void EventHub::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  std::string json = serialise(event, payload);
  std::lock_guard guard(lock_);
  if (closed_) return;
  auto found = windows_.find(label);
  if (found == windows_.end()) found = windows_.emplace(std::string(label), Window{}).first;
  // The id is taken under the same lock as the delivery, so ids rise in queue order.
  deliver_locked(found->second, {next_id_++, std::move(json)});
}

void EventHub::emit_all(std::string_view event, const Json& payload) {
  const std::string json = serialise(event, payload);
  std::lock_guard guard(lock_);
  if (closed_) return;
  // One id is shared by all windows; labels not yet in windows_ get nothing.
  const EventStream::Message message{next_id_++, json};
  for (auto& [label, window] : windows_) deliver_locked(window, message);
}

void EventHub::expect(std::string_view label) {
  std::lock_guard guard(lock_);
  if (windows_.find(label) == windows_.end()) windows_.emplace(std::string(label), Window{});
}

void EventHub::forget(std::string_view label) {
  std::lock_guard guard(lock_);
  auto found = windows_.find(label);
  if (found == windows_.end()) return;
  for (const auto& stream : found->second.streams) stream->close();
  windows_.erase(found);
}

std::shared_ptr<EventStream> EventHub::subscribe(std::string_view label) {
  auto stream = std::make_shared<EventStream>();
  std::lock_guard guard(lock_);
  if (closed_) {
    stream->close();
    return stream;
  }
  auto found = windows_.find(label);
  if (found == windows_.end()) found = windows_.emplace(std::string(label), Window{}).first;
  Window& window = found->second;
  // Replayed before the stream is listed and under the hub's lock, so no newer event can overtake
  // the parked ones. Only the first subscriber gets them.
  for (auto& message : window.pending) stream->push(std::move(message));
  window.pending.clear();
  window.streams.push_back(stream);
  return stream;
}

// The stream must not be null. The window's entry stays, so after its last stream leaves, events
// are parked again for a reconnect.
void EventHub::unsubscribe(std::string_view label, const std::shared_ptr<EventStream>& stream) {
  stream->close();
  std::lock_guard guard(lock_);
  auto found = windows_.find(label);
  if (found == windows_.end()) return;
  auto& streams = found->second.streams;
  streams.erase(std::remove(streams.begin(), streams.end(), stream), streams.end());
}

void EventHub::close_all() {
  std::lock_guard guard(lock_);
  closed_ = true;
  for (auto& [label, window] : windows_)
    for (const auto& stream : window.streams) stream->close();
}

bool EventHub::valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  // Plain ASCII ranges keep the result independent of the locale.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

}  // namespace quillmere::shell
