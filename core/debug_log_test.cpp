#include "core/debug_log.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "core/test_support/scoped_env.hpp"
#include "core/test_support/temp_dir.hpp"

namespace quillmere {
namespace {

using test::ScopedEnv;
using test::TempDir;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(DebugLog, SwitchValues) {
  struct Case {
    std::optional<std::string> value;
    bool written;
  };
  const Case cases[] = {
      {"1", true},  {"true", true}, {"TRUE", true}, {"tRuE", true},   {std::nullopt, false}, {"", false},
      {"0", false}, {"yes", false}, {" 1", false},  {"true ", false}, {"on", false},         {"false", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ScopedEnv data("QUILLMERE_APP_DATA_DIR", dir.path().string());
    ScopedEnv level("QUILLMERE_DEBUG_LOG", c.value);
    ASSERT_TRUE(append_debug_log("app.start", nullptr).ok());
    const bool exists = std::filesystem::exists(dir / "logs/debug.log");
    EXPECT_EQ(exists, c.written) << "QUILLMERE_DEBUG_LOG=" << c.value.value_or("<unset>");
    // With the switch off not even the logs folder is made.
    if (!c.written) {
      EXPECT_FALSE(std::filesystem::exists(dir / "logs"));
    }
  }
}

TEST(DebugLog, LineKeysInOrderAndFileOnlyGrows) {
  TempDir dir;
  ScopedEnv data("QUILLMERE_APP_DATA_DIR", (dir / "nested/app").string());
  ScopedEnv level("QUILLMERE_DEBUG_LOG", "true");
  Json payload = Json::object();
  payload["z"] = 1;
  payload["a"] = "x";
  ASSERT_TRUE(append_debug_log("library.list.start", payload).ok());
  ASSERT_TRUE(append_debug_log("library.list.complete", nullptr).ok());

  const auto lines = lines_of(test::read_file(dir / "nested/app/logs/debug.log"));
  ASSERT_EQ(lines.size(), 2u);
  const Json first = Json::parse(lines[0]);
  std::vector<std::string> keys;
  for (const auto& item : first.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"event", "payload", "timestampMs"}));
  EXPECT_EQ(first["event"], "library.list.start");
  EXPECT_EQ(first["payload"].dump(), R"({"z":1,"a":"x"})");  // payload order kept
  EXPECT_TRUE(first["timestampMs"].is_number_integer());
  EXPECT_TRUE(Json::parse(lines[1])["payload"].is_null());
  EXPECT_EQ(lines[1].rfind(R"({"event":"library.list.complete","payload":null,"timestampMs":)", 0), 0u);
}

TEST(DebugLog, ConcurrentLinesNeverInterleave) {
  TempDir dir;
  ScopedEnv data("QUILLMERE_APP_DATA_DIR", dir.path().string());
  ScopedEnv level("QUILLMERE_DEBUG_LOG", "1");
  const std::string big(3000, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) ASSERT_TRUE(append_debug_log("t", big).ok());
    });
  for (auto& thread : threads) thread.join();
  const auto lines = lines_of(test::read_file(dir / "logs/debug.log"));
  ASSERT_EQ(lines.size(), 200u);
  for (const auto& line : lines) EXPECT_EQ(Json::parse(line)["payload"], big);
}

TEST(DebugLog, UnwritableFolderReturnsTheReason) {
  TempDir dir;
  std::ofstream(dir / "logs") << "a file where the folder should be";
  ScopedEnv data("QUILLMERE_APP_DATA_DIR", dir.path().string());
  ScopedEnv level("QUILLMERE_DEBUG_LOG", "1");
  auto result = append_debug_log("x", nullptr);
  ASSERT_FALSE(result.ok());
  EXPECT_FALSE(result.error().empty());
}

}  // namespace
}  // namespace quillmere
