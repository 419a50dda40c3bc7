// The bridge of a real serve-mode desktop under hostile peers on the same
// machine: request heads that trickle in or never end, bodies that grow
// once decoded, and paths that leave the front-end folder.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/test_support/temp_dir.hpp"
#include "shell/testing/desktop_process.hpp"
#include "shell/testing/raw_socket.hpp"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shell::testing::RawConnection;
using shell::testing::ServingDesktop;

// The port is part of the Host check and is chosen anew for each desktop, so it cannot be a
// constant.
std::string host_line(const ServingDesktop& desktop) {
  return "Host: 127.0.0.1:" + std::to_string(desktop.port()) + "\r\n";
}

// Takes the place of the session cookie a browser would send.
std::string token_line(const ServingDesktop& desktop) {
  return "X-Quillmere-Token: " + desktop.token() + "\r\n";
}

// Sends on a thread of its own while the answer is read here, as a peer
// that does not wait for the server would; the answer is whatever arrives
// until the server closes the connection or `limit` passes.
std::string exchange(RawConnection& connection, const std::function<void(RawConnection&)>& send,
                     std::chrono::milliseconds limit) {
  // The thread borrows the callback and the connection by reference, so it has to be joined before
  // this function returns.
  std::thread sender([&] { send(connection); });
  std::string answer = connection.receive(limit);
  sender.join();
  return answer;
}

// Without a line end the whole answer is returned, so a cut-off or empty answer shows up in the
// failed comparison.
std::string status_line(const std::string& answer) {
  return answer.substr(0, answer.find("\r\n"));
}

TEST(BridgeProcess, SlowHeadsHoldNoServerThreadAndAreCutOffAfterFiveSeconds) {
  test::TempDir data;
  ServingDesktop desktop(data.path());
  // More peers than the bridge has threads, none with a token, each sending
  // one header line a second and never the blank line that ends its head.
  std::vector<std::unique_ptr<RawConnection>> slow;
  // The bridge has 32 server threads. If a waiting head took one, 40 peers would occupy them all
  // and leave none for the calls below.
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<RawConnection>(desktop.port()));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->send("POST /api/detect_render_concurrency HTTP/1.1\r\n" + host_line(desktop));
  }
  const auto started = std::chrono::steady_clock::now();
  std::atomic<bool> stop{false};
  // Each line would restart a time limit that applies per read, so only a limit on the whole head
  // can end these peers. At most 12 lines are sent per head, far below the 100 that would bring a
  // 431 instead.
  std::thread trickle([&] {
    for (int second = 0; second < 10 && !stop; ++second) {
      std::this_thread::sleep_for(1s);
      for (auto& peer : slow) peer->send("X-Slow-" + std::to_string(second) + ": 1\r\n");
    }
  });

  // Meanwhile the windows are answered, again and again, well before the
  // slow peers' five seconds (a starved bridge would make them wait for those;
  // the margin leaves room for a loaded machine).
  for (int i = 0; i < 10; ++i) {
    const auto asked = std::chrono::steady_clock::now();
    auto res = desktop.call("detect_render_concurrency", Json::object());
    ASSERT_TRUE(res) << "call " << i;
    EXPECT_EQ(res->status, 200) << "call " << i;
    // Three seconds lies between a prompt answer and the five seconds the first call would wait if
    // the slow peers held the threads.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s) << "call " << i;
    std::this_thread::sleep_for(400ms);
  }

  // Five seconds after it connected, each slow peer is answered and closed.
  for (auto& peer : slow) {
    // The peers are read one after another, but their time limits ran side by side, so later
    // answers are already waiting when their turn comes.
    const std::string answer = peer->receive(6s);
    EXPECT_EQ(status_line(answer), "HTTP/1.1 408 Request Timeout");
    EXPECT_NE(answer.find("Request head not received in time: it must arrive within 5000 ms"), std::string::npos);
    EXPECT_TRUE(peer->closed_by_peer());
  }
  // Heads read on 32 threads would need two rounds for 40 peers, about 10 seconds; cutting them
  // off together takes about 5.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 9s);
  // Set before the join so that the sender does not go through its remaining seconds.
  stop = true;
  trickle.join();
}

// Crosses each head limit separately, then sends a head with no end, and finally checks that the
// bridge still answers.
TEST(BridgeProcess, OversizedHeadsAreRefusedBeforeTheyAreRead) {
  test::TempDir data;
  ServingDesktop desktop(data.path());
  const std::string request_line = "POST /api/detect_render_concurrency HTTP/1.1\r\n";
  std::string many_lines, long_lines, usual_lines;
  // With the request line and Host this makes 122 lines in under 2 KB, so only the line limit can
  // refuse it.
  for (int i = 0; i < 120; ++i) many_lines += "X-Line-" + std::to_string(i) + ": 1\r\n";
  // About 80120 bytes in 10 lines: over the 65536 bytes allowed, yet far below 100 lines.
  for (int i = 0; i < 10; ++i) long_lines += "X-Long-" + std::to_string(i) + ": " + std::string(8000, 'a') + "\r\n";
  // The accepted case adds up to 66 lines with the request line, Host, token and three more
  // headers, so it stays within both limits.
  for (int i = 0; i < 60; ++i) usual_lines += "X-Usual-" + std::to_string(i) + ": 1\r\n";
  struct Case {
    const char* name;
    std::string request;
    std::string status;
  };
  const Case cases[] = {
      {"120 header lines", request_line + host_line(desktop) + many_lines + "\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"80 KB of header lines", request_line + host_line(desktop) + long_lines + "\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"60 header lines and the token",
       request_line + host_line(desktop) + token_line(desktop) + usual_lines +
           "Content-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}",
       "HTTP/1.1 200 OK"},
  };
  for (const auto& c : cases) {
    RawConnection connection(desktop.port());
    const std::string answer = exchange(
        connection, [&](RawConnection& peer) { peer.send(c.request); }, 5s);
    EXPECT_EQ(status_line(answer), c.status) << c.name;
    // Holds for the accepted request too, because it asks for "Connection: close".
    EXPECT_TRUE(connection.closed_by_peer()) << c.name;
  }

  // Header lines without end: refused after the first 64 KiB, and the
  // connection closed long before 64 MiB could be sent.
  RawConnection endless(desktop.port());
  // Written by the sending thread and read only after exchange() has joined it, so it needs no
  // atomic.
  std::size_t sent = 0;
  const std::string answer = exchange(
      endless,
      [&](RawConnection& peer) {
        // Lines of 111 bytes are added until 64 KiB is reached: 591 lines, 65601 bytes. One block
        // alone therefore breaks both limits.
        const std::string lines = [] {
          std::string block;
          while (block.size() < (std::size_t{1} << 16)) block += "X-Again: " + std::string(100, 'b') + "\r\n";
          return block;
        }();
        if (!peer.send(request_line + host_line(desktop))) return;
        while (sent < (std::size_t{64} << 20) && peer.send(lines)) sent += lines.size();
      },
      10s);
  EXPECT_EQ(status_line(answer), "HTTP/1.1 431 Request Header Fields Too Large");
  EXPECT_NE(answer.find("Request head too large: at most 100 lines and 65536 bytes are accepted"), std::string::npos);
  // Counts what the local socket accepted, including bytes still in system buffers and those the
  // server reads and drops after refusing. The bound is therefore far above 64 KiB, but still half
  // of what the peer would send.
  EXPECT_LT(sent, std::size_t{32} << 20);

  auto res = desktop.call("detect_render_concurrency", Json::object());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST(BridgeProcess, BodiesAreCountedAfterDecodingOrRefusedWhenCompressed) {
  test::TempDir data;
  ServingDesktop desktop(data.path());
  // Left open, without a blank line or a body header, so that each case can add its own.
  // "Connection: close" lets the reader stop at the end of the answer rather than at its time
  // limit.
  const std::string head = "POST /api/detect_render_concurrency HTTP/1.1\r\n" + host_line(desktop) +
                           token_line(desktop) + "Content-Type: application/json\r\nConnection: close\r\n";
  // 257 chunks of 1 MiB of blanks: one MiB over the limit of a JSON body.
  const auto over_the_limit = [&](RawConnection& peer) {
    if (!peer.send(head + "Transfer-Encoding: chunked\r\n\r\n")) return;
    // Chunk sizes are hexadecimal: 100000 is 1048576 bytes. 257 of them make 269484032, against a
    // limit of 268435456.
    const std::string chunk = "100000\r\n" + std::string(std::size_t{1} << 20, ' ') + "\r\n";
    // The server may close the connection while chunks are still being sent, so a failed send ends
    // the loop quietly; the answer decides the test.
    for (int i = 0; i < 257; ++i)
      if (!peer.send(chunk)) return;
    peer.send("0\r\n\r\n");
  };
  const auto with_length = [&](const std::string& headers, const std::string& body) {
    // The headers and body are copied because the arguments are gone by the time the case runs;
    // the head is borrowed and lives as long as the test.
    return [&, headers, body](RawConnection& peer) {
      peer.send(head + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    };
  };
  struct Case {
    const char* name;
    std::function<void(RawConnection&)> send;
    std::string status;
    std::string body;
  };
  // The length is given because the literal contains zero bytes, and a plain C string would end at
  // the first.
  const std::string gzip_bytes("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00", 20);
  // The oversized chunked body announces no length, so it passes the pre-routing check and is
  // caught while being counted. The compressed ones are refused from their head alone, so "x" need
  // not be valid deflate or brotli. An empty expected text means only the status is compared.
  const Case cases[] = {
      {"small chunked body",
       [&](RawConnection& peer) { peer.send(head + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n"); },
       "HTTP/1.1 200 OK", ""},
      {"chunked body over the limit", over_the_limit, "HTTP/1.1 413 Payload Too Large",
       "Request body too large: the limit is 268435456 bytes"},
      {"gzip body", with_length("Content-Encoding: gzip\r\n", gzip_bytes), "HTTP/1.1 415 Unsupported Media Type",
       "Unsupported request body encoding 'gzip': send the body uncompressed"},
      {"deflate body", with_length("Content-Encoding: deflate\r\n", "x"), "HTTP/1.1 415 Unsupported Media Type",
       "Unsupported request body encoding 'deflate': send the body uncompressed"},
      {"brotli body", with_length("Content-Encoding: br\r\n", "x"), "HTTP/1.1 415 Unsupported Media Type",
       "Unsupported request body encoding 'br': send the body uncompressed"},
      {"identity body", with_length("Content-Encoding: identity\r\n", "{}"), "HTTP/1.1 200 OK", ""},
  };
  for (const auto& c : cases) {
    RawConnection connection(desktop.port());
    // Longer than elsewhere, since one case sends more than 256 MiB.
    const std::string answer = exchange(connection, c.send, 20s);
    EXPECT_EQ(status_line(answer), c.status) << c.name;
    if (!c.body.empty()) {
      EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), c.body) << c.name;
    }
  }
}

TEST(BridgeProcess, FrontEndFilesStayInsideTheirFolderWithLinksResolved) {
  test::TempDir data, root;
  fs::create_directories(root / "web/assets");
  fs::create_directories(root / "outside");
  std::ofstream(root / "web/index.html") << "<!doctype html><title>Quillmere</title>";
  std::ofstream(root / "web/assets/app.js") << "console.log(1)";
  // Both files outside the folder hold the same text, so one search at the end of each case finds
  // a leak through either link.
  std::ofstream(root / "secret.txt") << "outside-the-web-folder";
  std::ofstream(root / "outside/secret.txt") << "outside-the-web-folder";
  fs::create_symlink(root / "secret.txt", root / "web/leak.txt");
  fs::create_symlink(root / "outside", root / "web/outside");
  // A link whose target lies inside the folder must still be served, which shows that links are
  // judged by where they lead.
  fs::create_symlink(root / "web/assets/app.js", root / "web/inner.js");
  ServingDesktop desktop(data.path(), {"QUILLMERE_FRONTEND_DIR=" + (root / "web").string()});

  struct Case {
    std::string path;
    std::string status;
    std::string body;  // the start of it
  };
  // The encoded paths go out as written and are decoded by the server: "/%2e%2e/secret.txt"
  // becomes "/../secret.txt". Those with %00, %0d%0a or %7f are stopped by the control character
  // check, before any file is looked up, hence 400 and not 404.
  const Case cases[] = {
      {"/", "HTTP/1.1 200 OK", "<!doctype html>"},
      {"/assets/app.js", "HTTP/1.1 200 OK", "console.log(1)"},
      {"/inner.js", "HTTP/1.1 200 OK", "console.log(1)"},
      {"/leak.txt", "HTTP/1.1 404 Not Found", "Not found: /leak.txt"},
      {"/outside/secret.txt", "HTTP/1.1 404 Not Found", "Not found: /outside/secret.txt"},
      {"/%2e%2e/secret.txt", "HTTP/1.1 404 Not Found", "Not found"},
      {"/index.html%00.js", "HTTP/1.1 400 Bad Request", "The request path holds a control character"},
      {"/index.html%0d%0aX:", "HTTP/1.1 400 Bad Request", "The request path holds a control character"},
      {"/assets/app.js%7f", "HTTP/1.1 400 Bad Request", "The request path holds a control character"},
  };
  for (const auto& c : cases) {
    RawConnection connection(desktop.port());
    const std::string answer = exchange(
        connection,
        [&](RawConnection& peer) {
          peer.send("GET " + c.path + " HTTP/1.1\r\n" + host_line(desktop) + token_line(desktop) +
                    "Connection: close\r\n\r\n");
        },
        5s);
    EXPECT_EQ(status_line(answer), c.status) << c.path;
    const auto body_at = answer.find("\r\n\r\n");
    // Has to stop the test: adding 4 to npos would wrap round to a small position and compare the
    // wrong text.
    ASSERT_NE(body_at, std::string::npos) << c.path;
    EXPECT_EQ(answer.substr(body_at + 4, c.body.size()), c.body) << c.path;
    // Searches the whole answer, whatever its status, so text from outside the folder is noticed
    // even in an error reply.
    EXPECT_EQ(answer.find("outside-the-web-folder"), std::string::npos) << c.path;
  }
}

}  // namespace
}  // namespace quillmere
