#include "shell/commands/update_commands.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "core/test_support/scoped_env.hpp"
#include "core/test_support/temp_dir.hpp"
#include "shell/commands/shell_commands.hpp"
#include "shell/testing/test_services.hpp"

namespace quillmere::shell {
namespace {

using Kind = CommandReply::Kind;

// A manifest server on this machine: answers "/latest.json" with `manifest`.
class ManifestServer {
 public:
  explicit ManifestServer(std::string manifest) : manifest_(std::move(manifest)) {
    server_.Get("/latest.json", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(manifest_, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ManifestServer() {
    server_.stop();
    thread_.join();
  }
  std::string address(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  std::string manifest_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class UpdateCommandsTest : public ::testing::Test, protected testing::TestServices<> {
 protected:
  UpdateCommandsTest() { register_all_commands(registry, services); }
  CommandReply check(bool automatic = false) {
    return dispatcher.dispatch_and_wait("check_for_update", Json{{"automatic", automatic}}.dump());
  }

  test::TempDir data;
  test::ScopedEnv app_data{"QUILLMERE_APP_DATA_DIR", data.path().string()};
  test::ScopedEnv key{"QUILLMERE_UPDATE_PUBKEY", "a-key"};
};

TEST_F(UpdateCommandsTest, ChecksTheConfiguredManifest) {
  {
    test::ScopedEnv endpoint{"QUILLMERE_UPDATE_ENDPOINT", std::nullopt};
    const CommandReply unconfigured = check();
    EXPECT_EQ(unconfigured.kind, Kind::Failed);
    EXPECT_EQ(unconfigured.text, "Updates are not configured for this build.");
    const CommandReply automatic = check(true);
    ASSERT_EQ(automatic.kind, Kind::Value) << automatic.text;
    EXPECT_EQ(automatic.value, nullptr);
  }
  const ManifestServer server(R"({"version":"99.0.0","notes":"Faster renders","pub_date":"2026-12-01",)"
                              R"("platforms":{"linux-x86_64":{"url":"https://x.test/u.tar.gz","signature":"s"},)"
                              R"("linux-aarch64":{"url":"https://x.test/a.tar.gz","signature":"s"}}})");
  {
    test::ScopedEnv endpoint{"QUILLMERE_UPDATE_ENDPOINT", server.address("/latest.json")};
    const CommandReply found = check();
    ASSERT_EQ(found.kind, Kind::Value) << found.text;
    EXPECT_EQ(found.value, (Json{{"version", "99.0.0"}, {"date", "2026-12-01"}, {"notes", "Faster renders"}}));
  }
  {
    test::ScopedEnv endpoint{"QUILLMERE_UPDATE_ENDPOINT", server.address("/missing.json")};
    const CommandReply missing = check();
    EXPECT_EQ(missing.kind, Kind::Failed);
    EXPECT_EQ(missing.text, "The update server answered 404.");
  }
  const ManifestServer current(R"({"version":"0.0.1"})");
  test::ScopedEnv endpoint{"QUILLMERE_UPDATE_ENDPOINT", current.address("/latest.json")};
  const CommandReply none = check();
  ASSERT_EQ(none.kind, Kind::Value) << none.text;
  EXPECT_EQ(none.value, nullptr);
}

}  // namespace
}  // namespace quillmere::shell
