#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json_document.hpp"
#include "core/outcome.hpp"

namespace quillmere::shell {

// The types an argument can have on the wire.
enum class ArgType {
  Text,      // JSON string
  Boolean,   // JSON true or false
  Integer,   // JSON number without a fraction
  TextList,  // JSON array of strings
  Bytes,     // JSON array of integers 0..255
  Object,    // a record, checked further by the command's own parser
  Any,       // any JSON value, null included
};

// A further check of a record argument: the problem, or nothing when the
// value is a well-formed record.
using RecordCheck = std::optional<std::string> (*)(const Json& value);

struct ArgSpec {
  std::string key;  // camelCase, compared exactly
  ArgType type;
  RecordCheck check = nullptr;
};

// Where a command runs: "at once" on the command thread, one after another
// in arrival order; or as a task on the background runtime.
enum class RunOn { CommandThread, Background };

// Raw bytes answered as a binary response instead of JSON.
struct RawBytes {
  std::string data;
};

using CommandValue = std::variant<Json, RawBytes>;

class CommandArgs;
using CommandHandler = std::function<Outcome<CommandValue>(const CommandArgs&)>;

// How a command that answers later gives its result: once, from any thread.
using Answer = std::function<void(Outcome<CommandValue>)>;

// A handler that starts its work and returns at once; the work answers
// through `answer` when it ends (a dialog waiting for the person, a scan on
// the engine's threads), so no thread waits for it. The first call counts;
// an answer dropped without being called replies
// "Command '<name>' ended without an answer".
using LaterHandler = std::function<void(const CommandArgs&, Answer answer)>;

// One command: its exact name, declared arguments and handler. Arguments are
// all checked before the handler runs, so a handler reads them without
// further checks. A command with `raw_body` takes the request body as bytes
// and declares no arguments.
struct CommandSpec {
  std::string name;
  std::vector<ArgSpec> args;
  RunOn run = RunOn::CommandThread;
  CommandHandler handler;
  bool raw_body = false;
  // Set instead of `handler` by commands that answer later.
  LaterHandler later_handler = nullptr;
};

// A command that answers later; its handler starts on `run`.
inline CommandSpec answering_later(std::string name, std::vector<ArgSpec> args, RunOn run, LaterHandler handler) {
  CommandSpec command{std::move(name), std::move(args), run, nullptr};
  command.later_handler = std::move(handler);
  return command;
}

}  // namespace quillmere::shell
