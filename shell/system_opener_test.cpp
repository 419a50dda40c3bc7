/*
 * Replaces the platform's openers with small shell scripts placed first on PATH, then checks the
 * arguments they received and the errors passed back. Real child processes are started, so the
 * tests also cover the program lookup and the capture of error text.
 */
#include "shell/system_opener.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/test_support/scoped_env.hpp"
#include "core/test_support/temp_dir.hpp"

namespace quillmere::shell {
namespace {

// A folder of stand-in programs on PATH: each writes its arguments, one a
// line, to "<name>.args" and ends with the given status and error text.
class FakePrograms {
 public:
  // The fakes' folder comes first, so they win over installed programs; the system folders stay
  // because the scripts call cat. dir_ must be declared before path_, whose value is built from
  // it.
  FakePrograms() : path_("PATH", dir_.path().string() + ":/usr/bin:/bin") {}

  // Adding a name again replaces its script and error text, which lets a test change a program's
  // behaviour midway.
  void add(const std::string& name, int status, const std::string& stderr_text = "") {
    const auto script = dir_ / name;
    const auto err = dir_ / (name + ".err");
    // Kept in a file that the script prints, so the text needs no shell quoting.
    std::ofstream(err) << stderr_text;
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                          << (dir_ / (name + ".args")).string() << "'\ncat '" << err.string() << "' >&2\nexit "
                          << status << "\n";
    ::chmod(script.c_str(), 0755);
  }
  std::string args(const std::string& name) const { return test::read_file(dir_ / (name + ".args")); }

 private:
  test::TempDir dir_;
  test::ScopedEnv path_;
};

TEST(SystemOpener, LinksAndFilesGoToXdgOpenAsSingleArguments) {
  FakePrograms programs;
  programs.add("xdg-open", 0);
  SystemOpener opener;
  // A shell would split this at the space and the semicolon and run the $(...) part; it must
  // arrive as one line.
  ASSERT_TRUE(opener.open_url("https://example.com/a b;$(touch x)").ok());
  EXPECT_EQ(programs.args("xdg-open"), "https://example.com/a b;$(touch x)\n");
  ASSERT_TRUE(opener.open_path("/tmp/My Mockups/a.psd").ok());
  EXPECT_EQ(programs.args("xdg-open"), "/tmp/My Mockups/a.psd\n");
}

TEST(SystemOpener, FailuresCarryTheOpenersText) {
  FakePrograms programs;
  SystemOpener opener;
  programs.add("xdg-open", 4, "no method available for opening 'x'");
  auto result = opener.open_path("/x");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "no method available for opening 'x'");

  // Without error text the message falls back to the program's name and status.
  programs.add("xdg-open", 3);
  result = opener.open_path("/x");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "'xdg-open' exited with status 3");
}

TEST(SystemOpener, MissingOpenerIsReported) {
  test::TempDir empty;
  // PATH holds only an empty folder, so the program cannot be started at all.
  test::ScopedEnv path("PATH", empty.path().string());
  auto result = SystemOpener().open_url("https://a");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Failed to start 'xdg-open': No such file or directory");
}

TEST(SystemOpener, RevealAsksTheFileManagerThenFallsBackToTheFolder) {
  FakePrograms programs;
  programs.add("gdbus", 0);
  programs.add("xdg-open", 0);
  SystemOpener opener;
  ASSERT_TRUE(opener.reveal_path("/tmp/a b/it's.png").ok());
  const std::string gdbus = programs.args("gdbus");
  // The newline before the bracket shows that the list is an argument of its own, with the space
  // and the apostrophe encoded.
  EXPECT_NE(gdbus.find("org.freedesktop.FileManager1.ShowItems\n['file:///tmp/a%20b/it%27s.png']\n"), std::string::npos)
      << gdbus;

  // Now the call fails, so the reveal must succeed through xdg-open, given the folder and not the
  // file.
  programs.add("gdbus", 1, "The name org.freedesktop.FileManager1 was not provided");
  ASSERT_TRUE(opener.reveal_path("/tmp/a b/it's.png").ok());
  EXPECT_EQ(programs.args("xdg-open"), "/tmp/a b\n");
}

}  // namespace
}  // namespace quillmere::shell
