/*
 * Turns a named request into a task on one of two runners and sees that it is answered once.
 * Unknown names and bad arguments are answered on the calling thread; the rest is posted together
 * with a shared ReplyOnce, which passes on the first reply and drops later ones. Destructors do
 * part of the work: a task or an answer that is thrown away unused replies as it goes.
 */
#include "shell/dispatcher.hpp"

#include <atomic>
#include <exception>
#include <future>
#include <memory>

#include "core/fs_paths.hpp"
#include "shell/command_args.hpp"

namespace quillmere::shell {
namespace {

CommandReply error_reply(CommandReply::Kind kind, std::string text) {
  CommandReply reply;
  reply.kind = kind;
  reply.text = std::move(text);
  return reply;
}

CommandReply reply_of(Outcome<CommandValue> result) {
  if (!result) return error_reply(CommandReply::Kind::Failed, result.error());
  CommandReply reply;
  if (auto* bytes = std::get_if<RawBytes>(&result.value())) {
    reply.kind = CommandReply::Kind::Bytes;
    reply.text = std::move(bytes->data);
  } else {
    reply.value = std::move(std::get<Json>(result.value()));
  }
  return reply;
}

// Exceptions end here as Failed replies, so none reaches the runner's thread.
CommandReply run_handler(const CommandSpec& command, const CommandArgs& args) {
  try {
    return reply_of(command.handler(args));
  } catch (const std::exception& error) {
    return error_reply(CommandReply::Kind::Failed, error.what());
  } catch (...) {
    return error_reply(CommandReply::Kind::Failed, "Command '" + command.name + "' failed");
  }
}

// Sends one reply: the first one given, or the "could not run" text when the
// task is destroyed without having run.
struct ReplyOnce {
  ReplyOnce(ReplyFn reply, std::string unrun) : reply_fn(std::move(reply)), unrun_text(std::move(unrun)) {}
  // Does nothing when a reply has gone out. Otherwise reply_fn runs inside a destructor, so it
  // must not throw.
  ~ReplyOnce() { send(error_reply(CommandReply::Kind::Failed, unrun_text)); }
  void send(CommandReply reply) {
    // The exchange is atomic: of two threads answering at the same moment, one sees false and
    // sends.
    if (sent.exchange(true)) return;
    reply_fn(std::move(reply));
  }
  ReplyFn reply_fn;
  std::string unrun_text;
  std::atomic<bool> sent{false};
};

// Replies for an answer that is dropped without having been called.
struct UncalledAnswer {
  std::shared_ptr<ReplyOnce> once;
  std::string text;
  ~UncalledAnswer() { once->send(error_reply(CommandReply::Kind::Failed, text)); }
};

// Starts a command that answers later. A handler that throws replies at
// once (a later answer is then ignored).
void start_later(const CommandSpec& command, const CommandArgs& args, const std::shared_ptr<ReplyOnce>& once) {
  // Copies of the answer share this object, so it replies when the last copy is gone. It is
  // declared outside the try block to outlive a throw: the exception's text is sent first and the
  // "without an answer" text is then dropped.
  auto uncalled = std::make_shared<UncalledAnswer>(once, "Command '" + command.name + "' ended without an answer");
  try {
    command.later_handler(
        args, [uncalled](Outcome<CommandValue> result) { uncalled->once->send(reply_of(std::move(result))); });
  } catch (const std::exception& error) {
    once->send(error_reply(CommandReply::Kind::Failed, error.what()));
  } catch (...) {
    once->send(error_reply(CommandReply::Kind::Failed, "Command '" + command.name + "' failed"));
  }
}

}  // namespace

void Dispatcher::dispatch(std::string_view name, std::string body, ReplyFn reply, bool binary) {
  // The task keeps this pointer, so the spec must stay in place until the command has run.
  const CommandSpec* command = registry_.find(name);
  if (command == nullptr) {
    reply(error_reply(CommandReply::Kind::UnknownCommand, "Unknown command '" + std::string(name) + "'"));
    return;
  }

  // Shared, so copying the task does not copy a large body.
  auto args = std::make_shared<CommandArgs>(CommandArgs::from_raw({}));
  if (command->raw_body) {
    *args = CommandArgs::from_raw(std::move(body), binary);
  } else {
    Json object = Json::object();
    if (!body.empty()) {
      auto parsed = parse_json(body);
      if (!parsed) {
        // Depth is the only detail worth a caller's time; syntax errors keep
        // the short text.
        const bool too_deep = json_depth_beyond(body, kMaxJsonDepth).has_value();
        reply(error_reply(CommandReply::Kind::BadRequest,
                          "Command '" + command->name + "': the request body is not valid JSON" +
                              (too_deep ? " (" + parsed.error() + ")" : std::string())));
        return;
      }
      object = std::move(parsed).value();
    }
    // Checked before posting, so a handler can read its declared arguments without testing them
    // again.
    if (auto problem = check_args(*command, object)) {
      reply(error_reply(CommandReply::Kind::BadRequest, std::move(*problem)));
      return;
    }
    *args = CommandArgs::from_json(std::move(object));
  }

  // The answer travels with the task; a task that a stopping runner drops
  // unrun still answers, from the guard's destructor.
  const char* runner_name = command->run == RunOn::Background ? "background runtime" : "command thread";
  // The reply function moves in here; from this point on it is reached only through the guard.
  auto once = std::make_shared<ReplyOnce>(
      std::move(reply), "Command '" + command->name + "' could not run: the " + runner_name + " has stopped");
  TaskRunner& runner = command->run == RunOn::Background ? background_ : command_thread_;
  const bool posted = runner.post([command, args, once] {
    if (command->later_handler) {
      start_later(*command, *args, once);
    } else {
      once->send(run_handler(*command, *args));
    }
  });
  // The local reference keeps the guard alive, so a refused post is answered here and not by the
  // destructor.
  if (!posted) once->send(error_reply(CommandReply::Kind::Failed, once->unrun_text));
}

CommandReply Dispatcher::dispatch_and_wait(std::string_view name, std::string body, bool binary) {
  // A promise cannot be copied but a ReplyFn must be, hence the shared pointer.
  auto promise = std::make_shared<std::promise<CommandReply>>();
  auto answer = promise->get_future();
  dispatch(
      name, std::move(body), [promise](CommandReply reply) { promise->set_value(std::move(reply)); }, binary);
  // Waits without a limit. Called on the command thread for a command that runs there, it would
  // wait for itself forever.
  return answer.get();
}

}  // namespace quillmere::shell
