/*
 * Starts a bridge on a loopback port and talks to it from outside, through httplib or, where exact
 * bytes matter, a raw socket. The fixture registers its commands, writes the web folder and then
 * starts the bridge; the port it gets back goes into the client, the Host and Origin headers and
 * the cookie name. The larger tests are tables of requests with the exact status and body
 * expected, so a reworded refusal in the bridge fails here too.
 */
#include "shell/bridge/http_bridge.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <future>
#include <sstream>

#include "core/test_support/temp_dir.hpp"
#include "shell/background_runtime.hpp"
#include "shell/command_args.hpp"
#include "shell/dedicated_command_thread.hpp"
#include "shell/testing/raw_socket.hpp"

namespace quillmere::shell {
namespace {

// Wrong tokens are measured against this one: 64 letters 'b' have the right length and the wrong
// content, and its first 63 characters have the right content and the wrong length.
const std::string kToken(64, 'a');

// A bridge over real loopback sockets with a few probe commands and a
// folder of front-end files beside a file that must stay unreachable.
class BridgeTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so the registry is filled after the
  // dispatcher was made from it, but before the bridge can accept a request.
  BridgeTest() {
    std::filesystem::create_directories(root.path() / "web/assets");
    // Each stream is a temporary that is closed at the end of its statement, so the files are
    // complete before the bridge starts.
    std::ofstream(root / "web/index.html") << "<!doctype html><title>Quillmere</title>";
    std::ofstream(root / "web/assets/app.js") << "console.log(1)";
    std::ofstream(root / "secret.txt") << "outside-the-web-folder";

    registry.add({"detect_render_concurrency", {}, RunOn::CommandThread, [](const CommandArgs&) {
                    return Outcome<CommandValue>(CommandValue{Json(2)});
                  }});
    // The length 3 is given because the text begins with a zero byte; without it the string would
    // end there and be empty.
    registry.add({"read_binary_file", {{"path", ArgType::Text}}, RunOn::CommandThread, [](const CommandArgs&) {
                    return Outcome<CommandValue>(CommandValue{RawBytes{std::string("\0\xff\x01", 3)}});
                  }});
    registry.add({"fails", {}, RunOn::CommandThread, [](const CommandArgs&) -> Outcome<CommandValue> {
                    return Failure{"Only http and https links can be opened"};
                  }});
    // The answer is the length of the body, so 3000 bytes sent come back as "3000". The last field
    // sets this command apart from the others: its body is taken raw and held to the raw limit,
    // not the JSON one.
    registry.add(
        {"raw_echo",
         {},
         RunOn::CommandThread,
         [](const CommandArgs& args) { return Outcome<CommandValue>(CommandValue{Json(args.raw_body().size())}); },
         true});
    // Small limits keep the oversized bodies short. 2000 bytes exceed the JSON limit, 5000 exceed
    // both, and 3000 lie between the two, which shows that a raw command has a limit of its own.
    BridgeLimits limits;
    limits.json_body = 1024;
    limits.raw_body = 4096;
    bridge = std::make_unique<HttpBridge>(dispatcher, events, kToken, root / "web", limits);
    port = bridge->start().value();
  }
  // Stopped here, while the dispatcher and the event hub that the bridge was given still exist;
  // members are destroyed only after this body.
  ~BridgeTest() override { bridge->stop(); }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", port);
    // A request that gets no answer fails after five seconds instead of hanging the whole test
    // run.
    c.set_read_timeout(5, 0);
    return c;
  }
  std::string own_origin() const { return "http://127.0.0.1:" + std::to_string(port); }
  std::string cookie() const { return "quillmere_session_" + std::to_string(port) + "=" + kToken; }

  // The order matters: the dispatcher is built from the three members before it, and the bridge,
  // declared after everything it uses, is destroyed before them.
  test::TempDir root;
  CommandRegistry registry;
  DedicatedCommandThread command_thread;
  BackgroundRuntime background{1};
  Dispatcher dispatcher{registry, command_thread, background};
  EventHub events;
  std::unique_ptr<HttpBridge> bridge;
  int port = 0;
};

// The server's own stop is lost when it comes before the accept loop has
// begun; a bridge stopped at once (headless runs with nothing to do) must
// still end.
TEST_F(BridgeTest, StoppedStraightAfterStartingEnds) {
  // The cycles run on their own thread so that this one can time them. Whether a stop lands before
  // the accept loop begins is a matter of timing, so one round would prove little and 50 are made.
  auto cycles = std::async(std::launch::async, [this] {
    for (int i = 0; i < 50; ++i) {
      HttpBridge quick(dispatcher, events, kToken, std::nullopt);
      ASSERT_TRUE(quick.start());
      quick.stop();
    }
  });
  // The 20 seconds cover all 50 cycles together, not each one.
  ASSERT_EQ(cycles.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "a stopped bridge did not end";
}

// Every case posts the same command, so the headers alone decide the outcome, and the body "2"
// proves that the command really ran. A missing or wrong token gives 401; a foreign Origin or Host
// gives 403 even with the right token.
TEST_F(BridgeTest, AccessRules) {
  struct Case {
    const char* name;
    httplib::Headers headers;
    int status;
    std::string body;
  };
  const std::string token_header = "X-Quillmere-Token";
  const Case cases[] = {
      {"token header", {{token_header, kToken}}, 200, "2"},
      {"session cookie", {{"Cookie", "other=1; " + cookie()}}, 200, "2"},
      {"localhost name for the same server",
       {{token_header, kToken}, {"Host", "localhost:" + std::to_string(port)}},
       200,
       "2"},
      {"own origin", {{token_header, kToken}, {"Origin", own_origin()}}, 200, "2"},
      {"no token", {}, 401, "Access refused: the request carries no valid session token"},
      {"wrong token",
       {{token_header, std::string(64, 'b')}},
       401,
       "Access refused: the request carries no valid session token"},
      {"token prefix",
       {{token_header, kToken.substr(0, 63)}},
       401,
       "Access refused: the request carries no valid session token"},
      {"cookie of another launch",
       {{"Cookie", "quillmere_session_1=" + kToken}},
       401,
       "Access refused: the request carries no valid session token"},
      {"foreign origin",
       {{token_header, kToken}, {"Origin", "http://evil.example"}},
       403,
       "Access refused: requests from other sites are not accepted"},
      {"opaque origin",
       {{token_header, kToken}, {"Origin", "null"}},
       403,
       "Access refused: requests from other sites are not accepted"},
      {"origin on another port",
       {{token_header, kToken}, {"Origin", "http://127.0.0.1:1"}},
       403,
       "Access refused: requests from other sites are not accepted"},
      {"rebound host name",
       {{token_header, kToken}, {"Host", "evil.example:" + std::to_string(port)}},
       403,
       "Access refused: the Host header does not name this server"},
      {"loopback without port",
       {{token_header, kToken}, {"Host", "127.0.0.1"}},
       403,
       "Access refused: the Host header does not name this server"},
  };
  auto c = client();
  for (const auto& test : cases) {
    // A case that brings its own Host header replaces the one httplib would fill in.
    auto res = c.Post("/api/detect_render_concurrency", test.headers, "{}", "application/json");
    // An empty result means that no HTTP answer came at all; the lines below dereference it, so
    // the test has to end here.
    ASSERT_TRUE(res) << test.name;
    EXPECT_EQ(res->status, test.status) << test.name;
    EXPECT_EQ(res->body, test.body) << test.name;
  }
}

// A launch link trades the token in its address for a cookie and redirects to an address without
// it, so the token does not stay in the address bar. A wrong token earns neither the redirect nor
// a cookie.
TEST_F(BridgeTest, LaunchLinkSetsTheSessionCookieAndDropsTheToken) {
  auto c = client();
  auto refused = c.Get(("/?t=" + std::string(64, 'b') + "&window=main").c_str());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_FALSE(refused->has_header("Set-Cookie"));

  auto res = c.Get(("/?t=" + kToken + "&window=automation").c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 303);
  EXPECT_EQ(res->get_header_value("Location"), "/?window=automation");
  const std::string set_cookie = res->get_header_value("Set-Cookie");
  // Compared as a whole, so a lost attribute fails: HttpOnly hides the cookie from scripts, and
  // SameSite=Strict keeps it off requests that other sites start.
  EXPECT_EQ(set_cookie, cookie() + "; Path=/; HttpOnly; SameSite=Strict");

  // The label decodes to "<script>". It is dropped rather than repeated in the redirect, which
  // then leads to the plain "/".
  auto odd_label = c.Get(("/?t=" + kToken + "&window=%3Cscript%3E").c_str());
  ASSERT_TRUE(odd_label);
  EXPECT_EQ(odd_label->get_header_value("Location"), "/");
}

// Pins how each outcome becomes a status: 200 for a result, 422 for a failure the command reports
// itself, 404 for an unknown name, 400 for arguments that cannot be used and 413 for a body over
// its limit.
TEST_F(BridgeTest, CommandAnswers) {
  struct Case {
    const char* name;
    std::string path;
    std::string body;
    int status;
    std::string answer;
    std::string content_type;
  };
  // The 2000 spaces are not valid JSON either, so the 413 in place of a 400 shows that the size is
  // judged before the body is parsed.
  const Case cases[] = {
      {"json result", "/api/detect_render_concurrency", "{}", 200, "2", "application/json"},
      {"raw bytes", "/api/read_binary_file", R"({"path":"/x"})", 200, std::string("\0\xff\x01", 3),
       "application/octet-stream"},
      {"command failure", "/api/fails", "{}", 422, "Only http and https links can be opened",
       "text/plain; charset=utf-8"},
      {"unknown command", "/api/nope", "{}", 404, "Unknown command 'nope'", "text/plain; charset=utf-8"},
      {"name in other case", "/api/Detect_render_concurrency", "{}", 404, "Unknown command 'Detect_render_concurrency'",
       "text/plain; charset=utf-8"},
      {"body not JSON", "/api/read_binary_file", "<xml/>", 400,
       "Command 'read_binary_file': the request body is not valid JSON", "text/plain; charset=utf-8"},
      {"missing argument", "/api/read_binary_file", "{}", 400,
       "Command 'read_binary_file': missing required argument 'path'", "text/plain; charset=utf-8"},
      {"JSON body over its limit", "/api/read_binary_file", std::string(2000, ' '), 413,
       "Request body too large: 2000 bytes (the limit is 1024 bytes)", "text/plain; charset=utf-8"},
      {"raw body within its own limit", "/api/raw_echo", std::string(3000, 'x'), 200, "3000", "application/json"},
      {"raw body over its limit", "/api/raw_echo", std::string(5000, 'x'), 413,
       "Request body too large: 5000 bytes (the limit is 4096 bytes)", "text/plain; charset=utf-8"},
  };
  for (const auto& test : cases) {
    // A fresh client for each case, so whatever a refusal does to its connection cannot touch the
    // next case.
    auto c = client();
    auto res = c.Post(test.path.c_str(), {{"X-Quillmere-Token", kToken}}, test.body, "application/json");
    ASSERT_TRUE(res) << test.name;
    EXPECT_EQ(res->status, test.status) << test.name;
    EXPECT_EQ(res->body, test.answer) << test.name;
    EXPECT_EQ(res->get_header_value("Content-Type"), test.content_type) << test.name;
  }
  // After every kind of refusal the bridge still serves on a kept-alive connection.
  auto c = client();
  for (int i = 0; i < 3; ++i) {
    auto res = c.Post("/api/detect_render_concurrency", {{"X-Quillmere-Token", kToken}}, "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
}

// Chunked bodies carry no length in their head: they are counted as they
// are read, against the limit of their route.
TEST_F(BridgeTest, ChunkedBodiesAreCountedAgainstTheirRouteLimit) {
  // Ends the request head and sends the body as one chunk, followed by the empty chunk that closes
  // it. Chunk sizes are hexadecimal: 2000 bytes are announced as "7d0". The result must come last,
  // since it contains the blank line after the headers.
  const auto chunked = [](const std::string& body) {
    std::ostringstream hex;
    hex << std::hex << body.size();
    return "Transfer-Encoding: chunked\r\n\r\n" + hex.str() + "\r\n" + body + "\r\n0\r\n\r\n";
  };
  struct Case {
    const char* name;
    std::string request_line;
    std::string rest;
    std::string status;
    std::string body;
  };
  // These refusals name only the limit, not the size as in CommandAnswers, because reading stops
  // before the full length is known. The event route shares the JSON limit of 1024 bytes.
  const Case cases[] = {
      {"JSON within its limit", "POST /api/detect_render_concurrency", chunked("{}"), "HTTP/1.1 200 OK", "2"},
      {"JSON over its limit", "POST /api/read_binary_file", chunked(std::string(2000, ' ')),
       "HTTP/1.1 413 Payload Too Large", "Request body too large: the limit is 1024 bytes"},
      {"raw within its limit", "POST /api/raw_echo", chunked(std::string(3000, 'x')), "HTTP/1.1 200 OK", "3000"},
      {"raw over its limit", "POST /api/raw_echo", chunked(std::string(5000, 'x')), "HTTP/1.1 413 Payload Too Large",
       "Request body too large: the limit is 4096 bytes"},
      {"event over its limit", "POST /events/emit", chunked(std::string(2000, ' ')), "HTTP/1.1 413 Payload Too Large",
       "Request body too large: the limit is 1024 bytes"},
      {"route that reads no counted body", "PUT /assets/app.js", chunked("{}"), "HTTP/1.1 411 Length Required",
       "A request body on this route needs a Content-Length"},
  };
  for (const auto& c : cases) {
    // The bytes are written by hand so that the framing on the wire is exactly the one built
    // above; "Connection: close" asks the server to end the connection after its answer.
    testing::RawConnection connection(port);
    ASSERT_TRUE(connection.send(c.request_line + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nX-Quillmere-Token: " + kToken +
                                "\r\nContent-Type: application/json\r\nConnection: close\r\n" + c.rest))
        << c.name;
    const std::string answer = connection.receive(std::chrono::seconds(5));
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.status) << c.name;
    const auto body_at = answer.find("\r\n\r\n");
    // Without this check a missing blank line would go on as npos + 4, which wraps to 3 and
    // compares text from the status line.
    ASSERT_NE(body_at, std::string::npos) << c.name;
    EXPECT_EQ(answer.substr(body_at + 4), c.body) << c.name;
  }
}

TEST_F(BridgeTest, FrontEndFilesNeedTheSessionAndStayInsideTheirFolder) {
  auto c = client();
  // The cookie is used here because a browser loading a page's scripts sends cookies but not a
  // custom token header.
  const httplib::Headers session{{"Cookie", cookie()}};
  auto index = c.Get("/", session);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
  EXPECT_NE(index->body.find("<title>Quillmere</title>"), std::string::npos);
  auto script = c.Get("/assets/app.js", session);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->body, "console.log(1)");

  auto anonymous = c.Get("/assets/app.js");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);

  // The web folder lies directly under the root, so one step up reaches secret.txt, and two from
  // assets. The last path hides the dots in percent-encoding. The exact status is left open; what
  // counts is that the file's text does not come back.
  for (const char* path : {"/../secret.txt", "/assets/../../secret.txt", "/%2e%2e/secret.txt"}) {
    auto escaped = c.Get(path, session);
    ASSERT_TRUE(escaped) << path;
    EXPECT_NE(escaped->status, 200) << path;
    EXPECT_EQ(escaped->body.find("outside-the-web-folder"), std::string::npos) << path;
  }
}

TEST_F(BridgeTest, EventStreamsCarryEventsToTheirWindow) {
  events.expect("main");  // as the window host does when it creates the window
  std::promise<std::string> received;
  // The request blocks for as long as the stream is open, so it needs a thread of its own while
  // this one posts the event.
  std::thread listener([&] {
    auto c = client();
    std::string buffer;
    bool delivered = false;
    // The stream arrives in pieces of any size, so they are collected until a "data: " line and
    // the blank line closing its event are both there. Returning true reads on; returning false
    // ends the request.
    c.Get("/events?window=main", {{"X-Quillmere-Token", kToken}}, [&](const char* data, std::size_t length) {
      buffer.append(data, length);
      const auto at = buffer.find("data: ");
      if (at == std::string::npos || buffer.find("\n\n", at) == std::string::npos) return true;
      // The flag keeps set_value to one call, since a second would throw. The text handed over
      // stops before the blank line.
      if (!delivered) received.set_value(buffer.substr(at, buffer.find("\n\n", at) - at));
      delivered = true;
      return false;
    });
  });
  // Sent whether or not the stream has connected yet: a known window keeps
  // its events until it does.
  auto c = client();
  auto relayed = c.Post("/events/emit", {{"X-Quillmere-Token", kToken}},
                        R"({"event":"automation-library-changed","payload":{"n":1}})", "application/json");
  ASSERT_TRUE(relayed);
  EXPECT_EQ(relayed->status, 200);
  // The listener may have set the value already; the promise keeps it, so taking the future this
  // late loses nothing.
  auto answer = received.get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(answer.get(), R"(data: {"event":"automation-library-changed","payload":{"n":1}})");
  listener.join();

  // An event name with a space in it is refused.
  auto bad = c.Post("/events/emit", {{"X-Quillmere-Token", kToken}}, R"({"event":"a b"})", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
}

}  // namespace
}  // namespace quillmere::shell
