#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/command_registry.hpp"
#include "shell/task_runner.hpp"

namespace quillmere::shell {

// The one answer a request gets.
struct CommandReply {
  enum class Kind {
    Value,           // `value` is the JSON result
    Bytes,           // `text` holds the raw bytes of the result
    UnknownCommand,  // `text` is the error
    BadRequest,      // unreadable body or arguments; the body did not run
    Failed,          // the command ran and failed with the text
  };
  Kind kind = Kind::Value;
  Json value;
  std::string text;

  bool ok() const { return kind == Kind::Value || kind == Kind::Bytes; }
};

using ReplyFn = std::function<void(CommandReply)>;

// Answers requests by command name: looks the name up exactly, reads and
// checks the declared arguments, then runs the handler on the command thread
// (one at a time, in arrival order) or on the background runtime. A
// command that answers later (answering_later) only starts there and
// replies when its work calls the answer, leaving the thread free
// meanwhile. Every request gets exactly one reply; an error in one command
// never affects another.
class Dispatcher {
 public:
  Dispatcher(const CommandRegistry& registry, TaskRunner& command_thread, TaskRunner& background)
      : registry_(registry), command_thread_(command_thread), background_(background) {}

  // `body` is the JSON argument object (empty means {}), or the raw bytes of
  // a command that takes a raw body. `reply` may run on any thread.
  // `binary` says the body came as raw bytes rather than JSON text; only
  // commands that take a raw body look at it.
  void dispatch(std::string_view name, std::string body, ReplyFn reply, bool binary = false);

  // Dispatches and waits for the reply; for transports that answer on the
  // thread that received the request.
  CommandReply dispatch_and_wait(std::string_view name, std::string body, bool binary = false);

  const CommandRegistry& registry() const { return registry_; }

 private:
  const CommandRegistry& registry_;
  TaskRunner& command_thread_;
  TaskRunner& background_;
};

}  // namespace quillmere::shell
