/*
 * Exercises both ends of the single-instance socket in one process: acquire_single_instance() or a
 * raw client connects, and a real listener on a socket in a temporary folder hands what it decodes
 * to a recorder. The recorder is filled on the listener's thread and read on the test's, so it has
 * its own lock and condition variable. Several tests rely on connections being served strictly in
 * the order they were made. The timing tests use wide margins around the read limit, or short
 * sleeps that let the other thread reach a known point.
 */
#include "shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "core/test_support/scoped_env.hpp"
#include "core/test_support/temp_dir.hpp"
#include "shell/single_instance_listener.hpp"

namespace quillmere::shell {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A connected client of the socket, closed with the object.
class RawClient {
 public:
  explicit RawClient(const fs::path& socket) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds, so the zeroed last byte stays as the
    // terminator.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  void send_and_close(const std::string& bytes) {
    // MSG_NOSIGNAL turns a closed peer into a failed send, where SIGPIPE would end the whole test
    // program. The shutdown that follows gives the listener its end of message, though the
    // descriptor stays open until the destructor.
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    ::shutdown(fd_, SHUT_RDWR);
  }

 private:
  int fd_;
  bool connected_ = false;
};

// The command lines a listener handed over, in arrival order.
class Received {
 public:
  // The handler keeps a pointer to this object, so a Received must be declared before the listener
  // that uses it and thus be destroyed after it.
  SingleInstanceListener::CommandLineHandler handler() {
    return [this](std::vector<std::string> args) {
      std::lock_guard guard(lock_);
      lines_.push_back(std::move(args));
      arrived_.notify_all();
    };
  }
  // Waits for the `count`-th command line; nothing after `timeout`.
  std::optional<std::vector<std::string>> wait_for(std::size_t count, milliseconds timeout) {
    std::unique_lock guard(lock_);
    // The predicate also covers lines that arrived before the wait began. `count` starts at 1, as
    // the result is taken from index count - 1.
    if (!arrived_.wait_for(guard, timeout, [&] { return lines_.size() >= count; })) return std::nullopt;
    return lines_[count - 1];
  }
  std::size_t count() {
    std::lock_guard guard(lock_);
    return lines_.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<std::vector<std::string>> lines_;
};

TEST(SingleInstance, SocketPathFollowsTmpdirElseCarriesTheUserId) {
  const fs::path per_user = "/tmp/app.quillmere.desktop-si-" + std::to_string(::geteuid()) + ".sock";
  struct Case {
    std::optional<std::string> tmpdir;
    fs::path want;
  };
  // A trailing slash in TMPDIR must not change the result, and a blank or empty value must act
  // like an unset one.
  const Case cases[] = {
      {"/run/user/tmp", "/run/user/tmp/app.quillmere.desktop-si.sock"},
      {"/run/user/tmp/", "/run/user/tmp/app.quillmere.desktop-si.sock"},
      {" \t", per_user},
      {"", per_user},
      {std::nullopt, per_user},
  };
  for (const Case& c : cases) {
    test::ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    EXPECT_EQ(single_instance_socket_path(), c.want) << c.tmpdir.value_or("(unset)");
  }
}

TEST(SingleInstance, AForwardedCommandLineArrivesWhole) {
  test::TempDir dir;
  const fs::path socket = dir / "si.sock";
  Received received;
  SingleInstanceListener listener(socket, received.handler());
  ASSERT_TRUE(listener.bound());

  // Holds what a careless encoding would alter: a space, a non-ASCII letter, an empty argument and
  // quotation marks.
  const std::vector<std::string> args = {"/opt/quillmere-desktop", "--open", "/home/ana/Désigns/a b.png", "", "\"q\""};
  EXPECT_EQ(acquire_single_instance(socket, args), InstanceRole::Forwarded);
  // A timeout gives nullopt, which compares unequal to the list, so a lost message fails here
  // without a bad access.
  EXPECT_EQ(received.wait_for(1, milliseconds(5000)), args);

  EXPECT_EQ(acquire_single_instance(socket, {"/opt/quillmere-desktop"}), InstanceRole::Forwarded);
  EXPECT_EQ(received.wait_for(2, milliseconds(5000)), std::vector<std::string>{"/opt/quillmere-desktop"});
  EXPECT_TRUE(fs::exists(socket));
  listener.stop();
  EXPECT_TRUE(fs::exists(socket)) << "the socket file outlives the listener";
}

TEST(SingleInstance, AStaleSocketIsRemovedAndTheNextLaunchBecomesPrimary) {
  test::TempDir dir;
  const fs::path socket = dir / "si.sock";
  {
    // Leaves a real socket file with no listener behind it: the destructor stops the thread but
    // does not delete the file.
    SingleInstanceListener ended(socket, [](std::vector<std::string>) {});
    ASSERT_TRUE(ended.bound());
  }
  ASSERT_TRUE(fs::exists(socket));
  EXPECT_EQ(acquire_single_instance(socket, {"/opt/quillmere-desktop", "--open", "/a.png"}), InstanceRole::Primary);
  // The file has to be gone, or the bind of the next listener would fail on the existing path.
  EXPECT_FALSE(fs::exists(socket));

  Received received;
  SingleInstanceListener listener(socket, received.handler());
  ASSERT_TRUE(listener.bound());
  EXPECT_EQ(acquire_single_instance(socket, {"/bin/second"}), InstanceRole::Forwarded);
  EXPECT_TRUE(received.wait_for(1, milliseconds(5000)));

  // A plain file left at the path is just as stale.
  const fs::path plain = dir / "plain.sock";
  std::ofstream(plain) << "left over";
  EXPECT_EQ(acquire_single_instance(plain, {"/bin/x"}), InstanceRole::Primary);
  EXPECT_FALSE(fs::exists(plain));
}

TEST(SingleInstance, MessagesThatAreNotArraysOfStringsAreDropped) {
  test::TempDir dir;
  const fs::path socket = dir / "si.sock";
  Received received;
  SingleInstanceListener listener(socket, received.handler());
  ASSERT_TRUE(listener.bound());
  // The empty entry is a client that connects and closes without a byte. The others are broken
  // JSON, JSON that is no array, or arrays with a number in them.
  for (const std::string garbage : {"", "not json", "[1,2]", R"(["a",1])", R"({"args":["a"]})", R"("a")", "[\"a\""}) {
    RawClient client(socket);
    ASSERT_TRUE(client.connected());
    client.send_and_close(garbage);
  }
  {
    RawClient client(socket);
    client.send_and_close(R"(["/bin/x","--open","/after.png"])");
  }
  // Connections are served in order, so once this valid line arrives, all seven bad ones before it
  // have been dealt with and a count of 1 is conclusive.
  EXPECT_EQ(received.wait_for(1, milliseconds(5000)), (std::vector<std::string>{"/bin/x", "--open", "/after.png"}));
  EXPECT_EQ(received.count(), 1u);
  EXPECT_EQ(received.wait_for(2, milliseconds(200)), std::nullopt);
}

TEST(SingleInstance, ASilentClientDelaysTheNextLaunchByTheReadLimitAtMost) {
  test::TempDir dir;
  const fs::path socket = dir / "si.sock";
  Received received;
  SingleInstanceListener listener(socket, received.handler());  // the three-second limit
  ASSERT_TRUE(listener.bound());

  // Connects first and sends nothing, so the listener stays with it until the read limit passes.
  RawClient silent(socket);
  ASSERT_TRUE(silent.connected());
  const auto started = Clock::now();
  // Returns once the message is written, while the connection still waits its turn. The delay
  // therefore shows only in the arrival below.
  EXPECT_EQ(acquire_single_instance(socket, {"/bin/second"}), InstanceRole::Forwarded);
  ASSERT_TRUE(received.wait_for(1, milliseconds(6000)));
  const auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
  // The clock starts just after the silent client connected, so a little under 3000 ms is
  // possible. The upper bound leaves 1.5 s for a slow machine.
  EXPECT_GE(waited.count(), 2500) << "connections are served one at a time";
  EXPECT_LE(waited.count(), 4500);
}

TEST(SingleInstance, StoppingEndsAReadInProgressAtOnce) {
  test::TempDir dir;
  const fs::path socket = dir / "si.sock";
  // With a limit of 60 seconds, an end within two seconds can only come from the wake pipe.
  SingleInstanceListener listener(
      socket, [](std::vector<std::string>) {}, std::chrono::seconds(60));
  ASSERT_TRUE(listener.bound());
  RawClient silent(socket);
  ASSERT_TRUE(silent.connected());
  std::this_thread::sleep_for(milliseconds(100));  // the listener is reading it
  const auto started = Clock::now();
  listener.stop();
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
  // A second call finds no thread to join and no open descriptor.
  listener.stop();
}

// Headless mode stops listening once its queue is empty: launches that have
// already connected (one being read, others not yet accepted) are handled,
// and later ones find no socket and start on their own.
TEST(SingleInstance, StoppingAfterPendingHandlesEveryConnectedLaunch) {
  test::TempDir dir;
  const fs::path socket = dir / "si.sock";
  // The first handler call holds the listener, so the next two clients wait
  // unaccepted.
  std::mutex gate;
  // Locked before the listener exists, so that its first handler call is sure to block.
  std::unique_lock held(gate);
  Received received;
  auto record = received.handler();
  SingleInstanceListener listener(socket, [&](std::vector<std::string> args) {
    std::lock_guard pass(gate);
    record(std::move(args));
  });
  ASSERT_TRUE(listener.bound());
  // Connected in this order, which is also the order of service.
  RawClient first(socket), second(socket), third(socket);
  ASSERT_TRUE(first.connected() && second.connected() && third.connected());
  first.send_and_close(R"(["/bin/q","--run-job","/j/1.json"])");
  second.send_and_close(R"(["/bin/q","--run-job","/j/2.json"])");
  std::this_thread::sleep_for(milliseconds(100));  // the listener waits in the first handler call
  std::thread stopper([&] { listener.stop_after_pending(); });
  // Gives the stopper time to set the draining flag and write its wake byte. The third client
  // sends only after that, which shows that having connected is enough to be served.
  std::this_thread::sleep_for(milliseconds(100));
  third.send_and_close(R"(["/bin/q","--run-job","/j/3.json"])");
  // Must come before the join: the listener's thread waits for this lock, and the stopper waits
  // for that thread.
  held.unlock();
  stopper.join();

  // No wait is needed, as the joined stop returns only after the last handler call.
  ASSERT_EQ(received.count(), 3u);
  EXPECT_EQ(received.wait_for(3, milliseconds(0)), (std::vector<std::string>{"/bin/q", "--run-job", "/j/3.json"}));
  EXPECT_FALSE(fs::exists(socket));
  EXPECT_EQ(acquire_single_instance(socket, {"/bin/later"}), InstanceRole::Primary);
}

TEST(SingleInstance, AFailedBindIsReportedAndServesNothing) {
  test::TempDir dir;
  // The parent folder does not exist, so bind() fails with ENOENT, whose text ends the message.
  const fs::path socket = dir / "missing-folder" / "si.sock";
  ::testing::internal::CaptureStderr();
  SingleInstanceListener listener(socket, [](std::vector<std::string>) {});
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(listener.bound());
  EXPECT_EQ(said, "[single-instance] failed to bind " + socket.string() + ": No such file or directory\n");
  // No listener can be reached at this path either, so the launch goes on as primary.
  EXPECT_EQ(acquire_single_instance(socket, {"/bin/x"}), InstanceRole::Primary);
}

}  // namespace
}  // namespace quillmere::shell
