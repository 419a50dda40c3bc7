#include "core/collections/psd_path.hpp"

#include <gtest/gtest.h>

namespace quillmere::collections {
namespace {

const std::string kNone = "<none>";

std::string shown(const std::optional<std::string>& path) {
  return path ? *path : kNone;
}

TEST(PsdPath, Normalises) {
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {"a/b.psd", "a/b.psd"},
      {"./a//b.psd", "a/b.psd"},
      {"a\\b\\c.psd", "a/b/c.psd"},
      {"/a/b.psd/", "a/b.psd"},
      {"a/./b.psd", "a/b.psd"},
      {"Tees/../x.psd", kNone},
      {"../x.psd", kNone},
      {"x/..", kNone},
      {"", kNone},
      {"./", kNone},
      {"/\\/", kNone},
      {"...", "..."},
      {"..x/y..", "..x/y.."},
      {" a / b.psd", " a / b.psd"},
      {"Ä/ö.psd", "Ä/ö.psd"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(normalise_psd_path(c.path)), c.want) << c.path;
}

TEST(PsdPath, RelativeToTheMockupsFolder) {
  struct Case {
    std::string folder;
    std::string psd;
    std::string want;
  };
  const Case cases[] = {
      {"/lib/Mockups", "/lib/Mockups/Tees/a.psd", "Tees/a.psd"},
      {"  /lib/Mockups/ ", "\t/lib/Mockups/a.psd\n", "a.psd"},
      {"/lib/Mockups//", "/lib/Mockups/a.psd", "a.psd"},
      {"C:\\Lib\\Mockups", "c:\\lib\\MOCKUPS\\Tees\\a.psd", "Tees/a.psd"},
      {"C:\\Lib\\Mockups\\", "C:/Lib/Mockups/a.psd", "a.psd"},
      {"/lib/Möckups", "/lib/MÖCKUPS/a.psd", "a.psd"},
      {"/lib/Mockups", "/lib/Mockups/./Tees//a.psd", "Tees/a.psd"},
      {"/lib/Mockups", "/lib/Mockups/Tees/../../secret.psd", kNone},
      {"/lib/Mockups", "/lib/Mockups2/a.psd", kNone},
      {"/lib/Mockups", "/lib/Mockups", kNone},
      {"/lib/Mockups", "/lib/Mockups/", kNone},
      {"/lib/Mockups", "/lib/Mockups/x", "x"},
      {"/lib/Mockups", "/lib/Mockups/.", kNone},
      {"/lib/Mockups", "/lib/Mock", kNone},
      {"/lib/Mockups", "/other/Mockups/a.psd", kNone},
      {"/lib/Mockups", "lib/Mockups/a.psd", kNone},
      {"", "/a.psd", kNone},
      {"   ", "/a.psd", kNone},
      {"/", "/a/b.psd", "a/b.psd"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shown(relative_psd_path(c.folder, c.psd)), c.want) << "'" << c.folder << "' '" << c.psd << "'";
}

TEST(PsdPath, FileName) {
  EXPECT_EQ(psd_file_name("Tees/Summer/a b.psd"), "a b.psd");
  EXPECT_EQ(psd_file_name("a.psd"), "a.psd");
}

}  // namespace
}  // namespace quillmere::collections
