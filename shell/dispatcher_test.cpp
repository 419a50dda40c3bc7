/*
 * Checks the dispatcher's replies with small commands on a real command thread and a real
 * background runtime. The fixture registers handlers that echo their arguments, fail or throw, and
 * the tests send JSON or raw bodies through dispatch_and_wait(). Tests about threads and late
 * answers add their own commands and use dispatch() where the reply must not be waited for. Those
 * handlers refer to locals of the test, so their work has to be over before the test returns.
 */
#include "shell/dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "shell/background_runtime.hpp"
#include "shell/command_args.hpp"
#include "shell/dedicated_command_thread.hpp"

namespace quillmere::shell {
namespace {

using Kind = CommandReply::Kind;

// A success whose value is JSON null, which is not the same as a failure.
Outcome<CommandValue> null_value() {
  return CommandValue{Json(nullptr)};
}

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    registry.add({"finish_automation_job",
                  {{"jobId", ArgType::Text}, {"ok", ArgType::Boolean}},
                  RunOn::CommandThread,
                  [this](const CommandArgs& args) {
                    ++bodies_run;
                    return Outcome<CommandValue>(
                        CommandValue{Json(args.text("jobId") + (args.boolean("ok") ? ":ok" : ":failed"))});
                  }});
    registry.add({"append_debug_log",
                  {{"event", ArgType::Text}, {"payload", ArgType::Any}},
                  RunOn::CommandThread,
                  [this](const CommandArgs& args) {
                    ++bodies_run;
                    return Outcome<CommandValue>(CommandValue{args.value("payload")});
                  }});
    // One command with the remaining checked types. It returns the integer and the sizes of the
    // list and the bytes, so a single short array shows that each was read.
    registry.add(
        {"typed",
         {{"count", ArgType::Integer},
          {"names", ArgType::TextList},
          {"bytes", ArgType::Bytes},
          {"record", ArgType::Object}},
         RunOn::CommandThread,
         [this](const CommandArgs& args) {
           ++bodies_run;
           Json out = Json::array({args.integer("count"), args.text_list("names").size(), args.bytes("bytes").size()});
           return Outcome<CommandValue>(CommandValue{out});
         }});
    // Returns its body as it came, so any change on the way in or out would show.
    registry.add(
        {"raw",
         {},
         RunOn::CommandThread,
         [](const CommandArgs& args) { return Outcome<CommandValue>(CommandValue{RawBytes{args.raw_body()}}); },
         /*raw_body=*/true});
    registry.add({"fails", {}, RunOn::CommandThread, [](const CommandArgs&) -> Outcome<CommandValue> {
                    return Failure{"Failed to read job file '/j.json': No such file or directory"};
                  }});
    registry.add({"throws", {}, RunOn::CommandThread, [](const CommandArgs&) -> Outcome<CommandValue> {
                    throw std::runtime_error("parser said no");
                  }});
  }

  CommandReply call(std::string_view name, std::string body) {
    return dispatcher.dispatch_and_wait(name, std::move(body));
  }

  // The order matters: the dispatcher keeps references to the three members above it, and since
  // members are destroyed in reverse, the registry outlives the runners whose tasks point into it.
  CommandRegistry registry;
  DedicatedCommandThread command_thread;
  BackgroundRuntime background{2};
  Dispatcher dispatcher{registry, command_thread, background};
  // Atomic because handlers add to it on the command thread while the test reads it on its own.
  // The commands named in the table of refused requests all count here.
  std::atomic<int> bodies_run{0};
};

TEST_F(DispatcherTest, RequestsThatFailBeforeTheBodyRuns) {
  struct Case {
    const char* name;
    const char* command;
    std::string body;
    Kind kind;
    std::string text;
  };
  // The last case works out as follows: the text before the first bracket is 23 bytes long and its
  // object is level 1. Brackets 1 to 511 reach level 512, which is still allowed, and bracket 512
  // would open level 513. It stands at byte 23 + 512 = 535, the position in the expected text.
  const Case cases[] = {
      {"unknown name", "finish_job", "{}", Kind::UnknownCommand, "Unknown command 'finish_job'"},
      {"name differing in case", "Finish_automation_job", R"({"jobId":"a","ok":true})", Kind::UnknownCommand,
       "Unknown command 'Finish_automation_job'"},
      {"ok given as the text true", "finish_automation_job", R"({"jobId":"a","ok":"true"})", Kind::BadRequest,
       "Command 'finish_automation_job': argument 'ok' must be a boolean, not a string"},
      {"missing key", "finish_automation_job", R"({"jobId":"a"})", Kind::BadRequest,
       "Command 'finish_automation_job': missing required argument 'ok'"},
      {"snake_case key is not the camelCase one", "finish_automation_job", R"({"job_id":"a","ok":true})",
       Kind::BadRequest, "Command 'finish_automation_job': missing required argument 'jobId'"},
      {"null for a text", "finish_automation_job", R"({"jobId":null,"ok":true})", Kind::BadRequest,
       "Command 'finish_automation_job': argument 'jobId' must be a string, not null"},
      {"missing payload", "append_debug_log", R"({"event":"a"})", Kind::BadRequest,
       "Command 'append_debug_log': missing required argument 'payload'"},
      {"arguments not an object", "append_debug_log", "[1]", Kind::BadRequest,
       "Command 'append_debug_log': the arguments must be a JSON object"},
      {"body not JSON", "append_debug_log", "{event:", Kind::BadRequest,
       "Command 'append_debug_log': the request body is not valid JSON"},
      {"integer with a fraction", "typed", R"({"count":1.5,"names":[],"bytes":[],"record":{}})", Kind::BadRequest,
       "Command 'typed': argument 'count' must be an integer, not a number with a fraction"},
      {"integer as text", "typed", R"({"count":"1","names":[],"bytes":[],"record":{}})", Kind::BadRequest,
       "Command 'typed': argument 'count' must be an integer, not a string"},
      {"list with a number", "typed", R"({"count":1,"names":["a",2],"bytes":[],"record":{}})", Kind::BadRequest,
       "Command 'typed': argument 'names' must be a list of strings, not a list"},
      {"byte above 255", "typed", R"({"count":1,"names":[],"bytes":[0,256],"record":{}})", Kind::BadRequest,
       "Command 'typed': argument 'bytes' must be a list of byte values (0 to 255), not a list"},
      {"negative byte", "typed", R"({"count":1,"names":[],"bytes":[-1],"record":{}})", Kind::BadRequest,
       "Command 'typed': argument 'bytes' must be a list of byte values (0 to 255), not a list"},
      {"record as a list", "typed", R"({"count":1,"names":[],"bytes":[],"record":[]})", Kind::BadRequest,
       "Command 'typed': argument 'record' must be an object, not a list"},
      {"payload nested 100,000 deep", "append_debug_log",
       R"({"event":"x","payload":)" + std::string(100000, '[') + std::string(100000, ']') + "}", Kind::BadRequest,
       "Command 'append_debug_log': the request body is not valid JSON (syntax error at byte 535: nested deeper "
       "than 512 levels)"},
  };
  for (const auto& c : cases) {
    const CommandReply reply = call(c.command, c.body);
    EXPECT_EQ(reply.kind, c.kind) << c.name;
    EXPECT_EQ(reply.text, c.text) << c.name;
  }
  // One count after the loop covers the whole table, since a single handler run would leave it
  // above zero.
  EXPECT_EQ(bodies_run, 0) << "no body may run for a request that fails its arguments";
}

TEST_F(DispatcherTest, SuccessfulRequests) {
  // The undeclared key "extra" is ignored, and a false flag is passed through as a value, not
  // taken for a missing one.
  CommandReply reply = call("finish_automation_job", R"({"jobId":"cli-1","ok":false,"extra":1})");
  ASSERT_EQ(reply.kind, Kind::Value) << reply.text;
  EXPECT_EQ(reply.value, "cli-1:failed");

  // For an argument of any type, null counts as given; leaving the key out is what gets refused in
  // the table above.
  reply = call("append_debug_log", R"({"event":"app.start","payload":null})");
  ASSERT_EQ(reply.kind, Kind::Value) << reply.text;
  EXPECT_TRUE(reply.value.is_null());

  // Uses a negative integer and both ends of the byte range. The result is -3, then 2 names, then
  // 3 bytes.
  reply = call("typed", R"({"count":-3,"names":["a","b"],"bytes":[0,255,7],"record":{"x":1}})");
  ASSERT_EQ(reply.kind, Kind::Value) << reply.text;
  EXPECT_EQ(reply.value.dump(), "[-3,2,3]");

  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once: 3 control bytes and the 9 characters of "{not json" make 12. As JSON this would be
  // refused, so the raw command must skip parsing.
  const std::string binary("\0\x01\xff{not json", 12);
  reply = call("raw", binary);
  ASSERT_EQ(reply.kind, Kind::Bytes);
  EXPECT_EQ(reply.text, binary);
}

// Empty text is not valid JSON in itself, so the dispatcher has to supply the empty object without
// parsing.
TEST_F(DispatcherTest, EmptyBodyIsAnEmptyArgumentObject) {
  registry.add({"no_args", {}, RunOn::CommandThread, [](const CommandArgs&) { return null_value(); }});
  EXPECT_EQ(call("no_args", "").kind, Kind::Value);
  EXPECT_EQ(call("no_args", "{}").kind, Kind::Value);
}

TEST_F(DispatcherTest, FailuresAreTextsAndDoNotAffectOtherCommands) {
  CommandReply reply = call("fails", "{}");
  EXPECT_EQ(reply.kind, Kind::Failed);
  EXPECT_EQ(reply.text, "Failed to read job file '/j.json': No such file or directory");
  reply = call("throws", "{}");
  EXPECT_EQ(reply.kind, Kind::Failed);
  EXPECT_EQ(reply.text, "parser said no");
  // Runs on the same command thread as the throwing handler before it, which shows that the thread
  // survived.
  EXPECT_EQ(call("finish_automation_job", R"({"jobId":"a","ok":true})").value, "a:ok");
}

TEST_F(DispatcherTest, AtOnceCommandsRunOneAtATimeOnTheCommandThread) {
  // Learns the command thread's id by running a task on it; the get() below waits until that task
  // has run.
  std::promise<std::thread::id> command_thread_id;
  command_thread.post([&] { command_thread_id.set_value(std::this_thread::get_id()); });
  const auto expected_thread = command_thread_id.get_future().get();

  std::atomic<int> in_flight{0}, overlaps{0}, wrong_thread{0};
  // Has no lock of its own: the handlers append one after another on a single thread, and the test
  // reads it after the callers have been joined.
  std::vector<int> order;
  registry.add({"serial", {{"n", ArgType::Integer}}, RunOn::CommandThread, [&](const CommandArgs& args) {
                  if (++in_flight > 1) ++overlaps;
                  if (std::this_thread::get_id() != expected_thread) ++wrong_thread;
                  order.push_back(static_cast<int>(args.integer("n")));
                  // Holds each call open for a while, so that two handlers running together would
                  // be seen by the counter.
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
                  --in_flight;
                  return null_value();
                }});
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&, t] {
      // The number carries its caller: caller 2 sends 200 to 224, and dividing by 100 gives back
      // 2. Each call waits for its reply before the next one is sent, so a caller's numbers must
      // turn up rising.
      for (int i = 0; i < 25; ++i) call("serial", R"({"n":)" + std::to_string(t * 100 + i) + "}");
    });
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(wrong_thread, 0);
  ASSERT_EQ(order.size(), 100u);
  // Each caller's requests keep their arrival order.
  for (int t = 0; t < 4; ++t) {
    // Starts below the smallest number, 0, so that the first entry passes the same comparison.
    int last = -1;
    for (int n : order)
      if (n / 100 == t) {
        EXPECT_GT(n, last);
        last = n;
      }
  }
}

TEST_F(DispatcherTest, BackgroundCommandsOverlapTheCommandThread) {
  // The background command waits for an at-once command that is dispatched
  // after it: it can only finish if it does not hold the command thread.
  std::promise<void> at_once_ran;
  // A shared future, because the handler that captures it is stored in a copyable function and a
  // plain future can only be moved.
  auto ran = at_once_ran.get_future().share();
  registry.add({"background_wait", {}, RunOn::Background, [ran](const CommandArgs&) {
                  // The limit turns a blocked command thread into a false result after 5 seconds
                  // instead of a test that hangs.
                  const bool done = ran.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
                  return Outcome<CommandValue>(CommandValue{Json(done)});
                }});
  registry.add({"at_once", {}, RunOn::CommandThread, [&](const CommandArgs&) {
                  // A promise can be set once, so this command may be called a single time.
                  at_once_ran.set_value();
                  return null_value();
                }});
  std::promise<CommandReply> background_reply;
  // Sent without waiting: dispatch_and_wait() would block here before the command it depends on
  // had been sent.
  dispatcher.dispatch("background_wait", "{}",
                      [&](CommandReply reply) { background_reply.set_value(std::move(reply)); });
  EXPECT_EQ(call("at_once", "{}").kind, Kind::Value);
  EXPECT_EQ(background_reply.get_future().get().value, true);
}

TEST_F(DispatcherTest, StoppedRunnerStillAnswers) {
  // Whether the stopped thread refuses the task or drops it unrun, the caller gets the same text,
  // since both ways use the guard's.
  command_thread.stop();
  const CommandReply reply = call("finish_automation_job", R"({"jobId":"a","ok":true})");
  EXPECT_EQ(reply.kind, Kind::Failed);
  EXPECT_EQ(reply.text, "Command 'finish_automation_job' could not run: the command thread has stopped");
}

TEST_F(DispatcherTest, LaterAnswersLeaveTheCommandThreadFreeAndArriveOnce) {
  Answer held;
  // Moving the answer out of the handler keeps it alive after the handler returns, so the request
  // stays open.
  registry.add(answering_later("wait_for_person", {}, RunOn::CommandThread,
                               [&held](const CommandArgs&, Answer answer) { held = std::move(answer); }));
  // Lets its answer go on return, which is what triggers the "ended without an answer" reply
  // checked at the end.
  registry.add(answering_later("forgets", {}, RunOn::CommandThread, [](const CommandArgs&, Answer) {}));

  std::promise<CommandReply> later;
  auto later_reply = later.get_future();
  dispatcher.dispatch("wait_for_person", "", [&later](CommandReply reply) { later.set_value(std::move(reply)); });
  // Runs after the waiting command's handler, on the same thread, and is
  // answered while the first still waits.
  EXPECT_EQ(call("finish_automation_job", R"({"jobId":"a","ok":true})").value, "a:ok");
  // A timeout is the wanted outcome: the request is still open although its handler has returned.
  EXPECT_EQ(later_reply.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

  // The answer is in place by now, because the command queued behind its handler has already
  // replied. Calling it runs the reply here, on the test's own thread.
  held(CommandValue{Json("/chosen/file.psd")});
  // If this got through, the promise would be set a second time and throw.
  held(Failure{"answered twice"});  // ignored
  const CommandReply answered = later_reply.get();
  EXPECT_EQ(answered.kind, Kind::Value);
  EXPECT_EQ(answered.value, "/chosen/file.psd");

  const CommandReply forgotten = call("forgets", "");
  EXPECT_EQ(forgotten.kind, Kind::Failed);
  EXPECT_EQ(forgotten.text, "Command 'forgets' ended without an answer");
}

}  // namespace
}  // namespace quillmere::shell
