/*
 * Checks which environment variable decides the data folder, with a table of settings and expected
 * paths, and that asking for the folder leaves the disk alone. The variables are set through
 * ScopedEnv objects that live for one case or one test.
 */
#include "core/app_data_dir.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/test_support/scoped_env.hpp"

namespace quillmere {
namespace {

using test::ScopedEnv;

// An optional without a value stands for a variable that is not set, which differs from one set to
// an empty string.
struct AppDataCase {
  const char* name;
  std::optional<std::string> configured;  // QUILLMERE_APP_DATA_DIR
  std::optional<std::string> xdg;         // XDG_DATA_HOME
  std::string want;
};

TEST(AppDataDir, ResolvesFromEnvironment) {
  const AppDataCase cases[] = {
      {"configured value wins", "/data/q", "/xdg", "/data/q"},
      {"blanks around the value are kept", "  /data/q  ", std::nullopt, "  /data/q  "},
      {"only blanks is ignored", " \t ", "/xdg", "/xdg/app.quillmere.desktop"},
      {"empty is ignored", "", "/xdg", "/xdg/app.quillmere.desktop"},
      {"XDG_DATA_HOME when absolute", std::nullopt, "/xdg", "/xdg/app.quillmere.desktop"},
      {"relative XDG_DATA_HOME is ignored", std::nullopt, "rel/xdg",
       "/home/someone/.local/share/app.quillmere.desktop"},
      {"home fallback", std::nullopt, std::nullopt, "/home/someone/.local/share/app.quillmere.desktop"},
  };
  // A fixed HOME keeps the fallback cases independent of the account running the test. Their
  // ".local/share" paths belong to the branch for systems other than macOS.
  ScopedEnv home("HOME", "/home/someone");
  for (const auto& c : cases) {
    ScopedEnv configured("QUILLMERE_APP_DATA_DIR", c.configured);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    auto dir = app_data_dir();
    ASSERT_TRUE(dir.ok()) << c.name << ": " << dir.error();
    EXPECT_EQ(dir.value().string(), c.want) << c.name;
  }
}

TEST(AppDataDir, ResolvingDoesNotCreateTheFolder) {
  // The parent folder is not expected to exist either, so a folder found afterwards would have
  // been made by the call.
  ScopedEnv configured("QUILLMERE_APP_DATA_DIR", "/nonexistent/quillmere-app-data");
  auto dir = app_data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_FALSE(std::filesystem::exists(dir.value()));
}

}  // namespace
}  // namespace quillmere
