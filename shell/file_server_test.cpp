/*
 * Runs the one-shot file server on a real runtime and talks to it over loopback sockets, comparing
 * replies byte for byte where the whole answer matters. Each test starts its own server, takes the
 * port and path out of the returned URL with parse, and sends raw requests through http_exchange.
 * A refused connection is how the tests see that a server has stopped.
 */
#include "shell/file_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <thread>

#include "core/test_support/temp_dir.hpp"
#include "shell/background_runtime.hpp"
#include "shell/testing/raw_socket.hpp"

namespace quillmere::shell {
namespace {

// Sends a request over a fresh loopback connection and reads the whole
// answer; nothing when the connection is refused.
std::optional<std::string> http_exchange(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // Reads until the peer closes, which works because the server closes the connection after each
  // reply. An empty string therefore means connected but not answered, unlike the nullopt of a
  // refused connection.
  std::string answer;
  char buffer[4096];
  ssize_t got;
  while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return answer;
}

struct Served {
  int port;
  std::string path;  // "/f/<token>"
};

Served parse(const ServedFile& served) {
  std::smatch match;
  // The 64 hex digits are the 256-bit token. EXPECT is used because ASSERT cannot return from a
  // function with a result; on a mismatch, stoi below throws on the empty group.
  EXPECT_TRUE(std::regex_match(served.url, match, std::regex(R"(http://127\.0\.0\.1:(\d+)(/f/[0-9a-f]{64}))")))
      << served.url;
  return {std::stoi(match[1]), match[2]};
}

class FileServerTest : public ::testing::Test {
 protected:
  FileServerTest() {
    // The upper-case extension also covers the case-insensitive check. The temporary stream closes
    // at the end of the statement, so the ten bytes are on disk before a server reads them.
    std::ofstream(dir / "mockup.PSD", std::ios::binary) << "8BPS-bytes";
    std::ofstream(dir / "photo.png") << "png";
  }
  test::TempDir dir;
  // Declared after dir, so it is destroyed first and the files outlast it.
  BackgroundRuntime runtime{2};
};

const std::string kCrossOrigin =
    "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: GET, OPTIONS\r\n"
    "Access-Control-Allow-Private-Network: true\r\nAccess-Control-Max-Age: 60\r\n";

TEST_F(FileServerTest, WrongTokenThenPreflightThenOneGet) {
  auto served = serve_file_once(runtime.io(), (dir / "mockup.PSD").string());
  ASSERT_TRUE(served.ok()) << served.error();
  EXPECT_EQ(served.value().expiresInSeconds, 120);
  const Served s = parse(served.value());

  std::string wrong = s.path;
  // Flips the last digit to one that surely differs, keeping the token's length and form valid.
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  const std::string not_found = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(http_exchange(s.port, "GET " + wrong + " HTTP/1.1\r\nHost: x\r\n\r\n"), not_found);
  EXPECT_EQ(http_exchange(s.port, "POST " + s.path + " HTTP/1.1\r\n\r\n"), not_found);
  // With no target there is only one part, so this is a 404; the empty first line below is a 400
  // instead.
  EXPECT_EQ(http_exchange(s.port, "GET\r\n\r\n"), not_found);
  EXPECT_EQ(http_exchange(s.port, "\r\n\r\n"),
            "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // The byte 0xff never occurs in UTF-8, so the head is rejected before its path is looked at.
  EXPECT_EQ(http_exchange(s.port, "GET /f/\xff HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(http_exchange(s.port, "OPTIONS " + s.path + " HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n" + kCrossOrigin + "Connection: close\r\n\r\n");
  // Everything above must leave the server running for this GET to succeed.
  EXPECT_EQ(http_exchange(s.port, "GET " + s.path + " HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nContent-Type: image/vnd.adobe.photoshop\r\nContent-Length: 10\r\n" + kCrossOrigin +
                "Cache-Control: no-store\r\nConnection: close\r\n\r\n8BPS-bytes");
  // Served once: the port is closed now.
  std::optional<std::string> again;
  // Tries for about half a second, 50 times 10 ms, and ends at the first refused connection. An
  // empty answer still counts as connected.
  for (int i = 0; i < 50 && (again = http_exchange(s.port, "GET " + s.path + " HTTP/1.1\r\n\r\n")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(again.has_value());
}

TEST_F(FileServerTest, AHeadThatNeverEndsIsJudgedOnWhatWasRead) {
  const Served s = parse(serve_file_once(runtime.io(), (dir / "mockup.PSD").string()).value());
  // The head comes to 9090 bytes with no empty line. The server stops reading once it has 8192 or
  // more and answers from the request line, which is complete.
  const std::string answer =
      http_exchange(s.port, "GET " + s.path + " HTTP/1.1\r\nX-Long: " + std::string(9000, 'a')).value();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

// A connection that stays silent, or whose head never ends, holds up no
// other connection and does not spend the single serve: it gets 408 after
// five seconds.
TEST_F(FileServerTest, SilentAndUnfinishedHeadsNeitherHoldNorSpendTheServe) {
  using std::chrono::steady_clock;
  const std::string timed_out = "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  const Served s = parse(serve_file_once(runtime.io(), (dir / "mockup.PSD").string()).value());
  testing::RawConnection silent(s.port), unfinished(s.port);
  // A valid request line without the closing empty line: it must not count as the GET.
  ASSERT_TRUE(unfinished.send("GET " + s.path + " HTTP/1.1\r\n"));
  auto asked = steady_clock::now();
  EXPECT_EQ(http_exchange(s.port, "GET /f/0 HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // Far below the five-second head limit, so the answer cannot have waited for the two stalled
  // connections.
  EXPECT_LT(steady_clock::now() - asked, std::chrono::seconds(1));
  // Seven seconds leave two to spare over the head limit. The other connection was opened at
  // nearly the same time, so one more second is enough for it.
  EXPECT_EQ(silent.receive(std::chrono::seconds(7)), timed_out);
  EXPECT_EQ(unfinished.receive(std::chrono::seconds(1)), timed_out);
  // Still answered with the file, which shows that neither timeout used up the serve.
  const auto served = http_exchange(s.port, "GET " + s.path + " HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << *served;

  // The GET is answered at once beside an idle connection, which closes
  // with the server.
  const Served t = parse(serve_file_once(runtime.io(), (dir / "mockup.PSD").string()).value());
  testing::RawConnection idle(t.port);
  asked = steady_clock::now();
  const auto answer = http_exchange(t.port, "GET " + t.path + " HTTP/1.1\r\n\r\n");
  EXPECT_LT(steady_clock::now() - asked, std::chrono::seconds(1));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << *answer;
  // Empty rather than a 408: stopping the server closes open sockets without a reply, and two
  // seconds is too short for the head limit to expire.
  EXPECT_EQ(idle.receive(std::chrono::seconds(2)), "");
  EXPECT_TRUE(idle.closed_by_peer());
}

TEST_F(FileServerTest, StopsByItselfAfterItsLifetime) {
  const Served s = parse(serve_file_once(runtime.io(), (dir / "mockup.PSD").string(), std::chrono::seconds(1)).value());
  // Half a second more than the lifetime gives the timer room to fire and close the listener.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(http_exchange(s.port, "GET " + s.path + " HTTP/1.1\r\n\r\n").has_value());
}

TEST_F(FileServerTest, OnlyPsdFiles) {
  struct Case {
    std::string path, error;
  };
  // The cases follow the order of the checks. The directory fails as not a regular file before its
  // extension matters, and the missing file fails while its path is being resolved, despite its
  // valid extension.
  const Case cases[] = {
      {"  ", "A file path is required"},
      {(dir / "photo.png").string(), "Only a .psd file can be opened in an external editor"},
      {dir.path().string(), "Only a file can be opened in an external editor"},
      {(dir / "missing.psd").string(), "File is unavailable: No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(serve_file_once(runtime.io(), c.path).error(), c.error) << c.path;
}

}  // namespace
}  // namespace quillmere::shell
