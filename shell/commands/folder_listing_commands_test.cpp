#include "shell/commands/folder_listing_commands.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/test_support/scoped_env.hpp"
#include "core/test_support/temp_dir.hpp"
#include "shell/testing/test_services.hpp"

namespace quillmere::shell {
namespace {

namespace fs = std::filesystem;
using Kind = CommandReply::Kind;

class FolderListingTest : public ::testing::Test, protected testing::TestServices<> {
 protected:
  FolderListingTest() { register_folder_listing_commands(registry); }
  CommandReply list(const std::string& path) {
    return dispatcher.dispatch_and_wait("list_folder", Json{{"path", path}}.dump());
  }
};

std::vector<std::string> names_of(const Json& listing) {
  std::vector<std::string> names;
  for (const Json& entry : listing["entries"]) names.push_back(entry["name"].get<std::string>());
  return names;
}

TEST_F(FolderListingTest, ListsFoldersFirstThenFilesByNameIgnoringCase) {
  test::TempDir dir;
  const fs::path root = dir / "pick";
  fs::create_directories(root / "beta");
  fs::create_directories(root / "Alpha");
  fs::create_directories(root / ".hidden-folder");
  std::ofstream(root / "zeta.png") << "12345";
  std::ofstream(root / "Apple.PNG") << "1";
  std::ofstream(root / "apple.png") << "12";
  std::ofstream(root / ".hidden.png") << "x";
  fs::create_directory_symlink(root / "beta", root / "link-to-folder");
  fs::create_symlink(root / "zeta.png", root / "link-to-file.png");
  fs::create_symlink(root / "gone.png", root / "broken.png");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

  const CommandReply reply = list(root.string() + "/");
  ASSERT_EQ(reply.kind, Kind::Value) << reply.text;
  const Json& listing = reply.value;
  EXPECT_EQ(listing["path"], root.string());
  EXPECT_EQ(listing["parent"], dir.path().string());
  EXPECT_EQ(listing["truncated"], false);
  EXPECT_EQ(names_of(listing), (std::vector<std::string>{"Alpha", "beta", "link-to-folder", "Apple.PNG", "apple.png",
                                                         "link-to-file.png", "zeta.png"}));

  const Json& link_to_folder = listing["entries"][2];
  EXPECT_EQ(link_to_folder["kind"], "folder");
  EXPECT_EQ(link_to_folder["path"], (root / "link-to-folder").string());
  EXPECT_FALSE(link_to_folder.contains("size"));
  const Json& link_to_file = listing["entries"][5];
  EXPECT_EQ(link_to_file["kind"], "file");
  EXPECT_EQ(link_to_file["size"], 5);
  const auto written = fs::last_write_time(root / "zeta.png");
  const auto written_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::file_clock::to_sys(written).time_since_epoch())
          .count();
  EXPECT_EQ(listing["entries"][6]["modified"], written_ms);
}

TEST_F(FolderListingTest, EmptyPathListsTheHomeFolderAndTheRootHasNoParent) {
  test::TempDir home;
  fs::create_directories(home / "Pictures");
  test::ScopedEnv env("HOME", home.path().string());

  const CommandReply at_home = list("");
  ASSERT_EQ(at_home.kind, Kind::Value) << at_home.text;
  EXPECT_EQ(at_home.value["path"], home.path().string());
  EXPECT_EQ(names_of(at_home.value), std::vector<std::string>{"Pictures"});

  const CommandReply root = list("/");
  ASSERT_EQ(root.kind, Kind::Value) << root.text;
  EXPECT_EQ(root.value["path"], "/");
  EXPECT_TRUE(root.value["parent"].is_null());
}

TEST_F(FolderListingTest, KeepsAtMostFiveThousandEntries) {
  test::TempDir dir;
  fs::create_directories(dir / "many" / "a-folder");
  for (int i = 0; i < 5000; ++i) std::ofstream(dir / "many" / ("f" + std::to_string(10000 + i) + ".png"));

  const CommandReply reply = list((dir / "many").string());
  ASSERT_EQ(reply.kind, Kind::Value) << reply.text;
  ASSERT_EQ(reply.value["entries"].size(), 5000u);
  EXPECT_EQ(reply.value["truncated"], true);
  EXPECT_EQ(reply.value["entries"][0]["name"], "a-folder");
  EXPECT_EQ(reply.value["entries"][4999]["name"], "f14998.png");
}

TEST_F(FolderListingTest, RefusesWhatIsNotAnAbsoluteFolder) {
  test::TempDir dir;
  std::ofstream(dir / "file.png") << "x";
  const std::string root = dir.path().string();
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {"pictures", "Folder paths must be absolute: pictures"},
      {"./pictures/", "Folder paths must be absolute: ./pictures/"},
      {"~/Pictures", "Folder paths must be absolute: ~/Pictures"},
      {root + "/missing", "Folder not found: " + root + "/missing"},
      {root + "/file.png/inside", "Folder not found: " + root + "/file.png/inside"},
      {root + "/file.png", "Not a folder: " + root + "/file.png"},
  };
  for (const Case& c : cases) {
    const CommandReply reply = list(c.path);
    EXPECT_EQ(reply.kind, Kind::Failed) << c.path;
    EXPECT_EQ(reply.text, c.want) << c.path;
  }
}

}  // namespace
}  // namespace quillmere::shell
