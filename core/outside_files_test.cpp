// What arrives from outside the program — request bodies, files the user may
// have edited, special files, leftovers of killed processes — is refused or
// kept aside, never followed into a crash, a hang or a silent loss.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "core/collections_store.hpp"
#include "core/file_replacement.hpp"
#include "core/fs_paths.hpp"
#include "core/rendered_files.hpp"
#include "core/settings/export_presets.hpp"
#include "core/settings_store.hpp"
#include "core/test_support/temp_dir.hpp"

extern char** environ;

namespace quillmere {
namespace {

std::string nested(std::size_t depth, const std::string& inside = "1") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

TEST(OutsideJson, NestingDeeperThanTheLimitIsRefusedBeforeParsing) {
  struct Case {
    std::string text;
    bool parses;
  } cases[] = {
      {nested(kMaxJsonDepth), true},
      {nested(kMaxJsonDepth + 1), false},
      {nested(100000), false},
      {R"({"event":"x","payload":)" + nested(50000) + "}", false},
      {"[\"" + std::string(100000, '[') + "\"]", true},    // brackets inside a string do not count
      {"[\"\\\"" + std::string(1000, '{') + "\"]", true},  // nor after an escaped quote
  };
  for (const Case& c : cases) {
    const auto parsed = parse_json(c.text);
    EXPECT_EQ(parsed.ok(), c.parses) << c.text.substr(0, 40);
    if (!c.parses) {
      EXPECT_NE(parsed.error().find("nested deeper than 512 levels"), std::string::npos) << parsed.error();
    }
  }
  // A deep settings file fails to read with that text instead of crashing.
  test::TempDir data;
  std::ofstream(data / "settings.json") << nested(100000);
  const auto settings = read_settings(data.path());
  ASSERT_FALSE(settings.ok());
  EXPECT_NE(settings.error().find("nested deeper than 512 levels"), std::string::npos);
}

TEST(OutsideFiles, SpecialFilesAreRefusedWithoutWaiting) {
  test::TempDir dir;
  const fs::path fifo = dir / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_whole_file(fifo).error(), "Not a regular file");  // no writer ever comes: it must not wait
  EXPECT_EQ(read_whole_file(dir.path()).error(), std::strerror(EISDIR));
}

TEST(OutsideFiles, AFileThatNoLongerParsesIsKeptAsideNotReplaced) {
  test::TempDir dir;
  fs::create_directories(dir / "lib");
  std::ofstream(dir / "lib/collections.json") << "{ my notes, not JSON";
  std::ofstream(dir / "export-formats.json") << "[{\"id\":";

  const auto collections = write_library_collections((dir / "lib").string(), R"({"version":1,"collections":[]})");
  ASSERT_TRUE(collections.ok()) << collections.error();
  ASSERT_TRUE(collections.value());
  EXPECT_EQ(collections.value()->rfind("The unreadable collections.json was kept as collections.json.corrupt-", 0), 0u);
  const auto presets = write_export_formats(dir.path(), builtin_export_presets());
  ASSERT_TRUE(presets.ok()) << presets.error();
  ASSERT_TRUE(presets.value());

  std::vector<std::string> kept;
  for (const fs::path& folder : {dir.path(), dir / "lib"})
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
        kept.push_back(test::read_file(entry.path()));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"[{\"id\":", "{ my notes, not JSON"}));
  EXPECT_EQ(test::read_file(dir / "lib/collections.json"), R"({"version":1,"collections":[]})");

  // A file that parses is simply replaced, and nothing is left beside it.
  EXPECT_FALSE(write_library_collections((dir / "lib").string(), "{}").value());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "lib"), fs::directory_iterator()), 2);
}

// The process id of a program that has ended.
pid_t ended_process() {
  pid_t pid = -1;
  char program[] = "/bin/true";
  char* argv[] = {program, nullptr};
  if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(OutsideFiles, PartialFilesOfEndedProcessesGoWhenTheFolderIsWrittenNext) {
  test::TempDir dir;
  const fs::path root = fs::canonical(dir.path());
  fs::create_directories(root / "design");
  const pid_t ended = ended_process();
  ASSERT_GT(ended, 0);
  const std::string stale = ".quillmere-" + std::to_string(ended) + "-1.partial";
  const std::string mine = ".quillmere-" + std::to_string(::getpid()) + "-2.partial";
  std::ofstream(root / "design" / stale) << "half";
  std::ofstream(root / "design" / mine) << "being written";
  std::ofstream(root / "design/.quillmere-notes.partial") << "not ours";
  ASSERT_TRUE(write_rendered_bytes(root.string(), "design/a.png", "png").ok());
  EXPECT_FALSE(fs::exists(root / "design" / stale));
  EXPECT_TRUE(fs::exists(root / "design" / mine));
  EXPECT_TRUE(fs::exists(root / "design/.quillmere-notes.partial"));
}

}  // namespace
}  // namespace quillmere
