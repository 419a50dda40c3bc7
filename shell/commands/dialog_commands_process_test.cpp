// File dialogs asked of a real serve-mode desktop, which has no window to
// show them in.
#include <gtest/gtest.h>

#include "core/test_support/temp_dir.hpp"
#include "shell/testing/desktop_process.hpp"

namespace quillmere {
namespace {

using shell::testing::ServingDesktop;

TEST(DialogCommandsProcess, ServeModeRefusesDialogsAndChecksTheirArguments) {
  test::TempDir data;
  ServingDesktop desktop(data.path());
  const Json filters = Json::array({{{"name", "Photoshop documents"}, {"extensions", {"psd", "psb"}}}});

  struct Case {
    std::string label;
    std::string command;
    Json args;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"open",
       "show_open_dialog",
       {{"window", "main"}, {"title", "Add mockups"}, {"directory", false}, {"multiple", true}, {"filters", filters}},
       422,
       "File dialogs are available only in the application window."},
      {"open folder",
       "show_open_dialog",
       {{"window", "main"},
        {"title", "Add a folder"},
        {"directory", true},
        {"multiple", false},
        {"filters", Json::array()}},
       422,
       "File dialogs are available only in the application window."},
      {"save",
       "show_save_dialog",
       {{"window", "main"}, {"title", "Export"}, {"defaultPath", "/tmp/render.png"}, {"filters", filters}},
       422,
       "File dialogs are available only in the application window."},
      {"malformed filters",
       "show_save_dialog",
       {{"window", "main"}, {"title", "Export"}, {"defaultPath", ""}, {"filters", Json::array({{{"name", "PNG"}}})}},
       400,
       "Command 'show_save_dialog': argument 'filters' "},
      {"missing argument",
       "show_open_dialog",
       {{"window", "main"}, {"title", "Add mockups"}, {"directory", false}, {"filters", filters}},
       400,
       "Command 'show_open_dialog': missing required argument 'multiple'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto res = desktop.call(c.command, c.args);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body.rfind(c.body, 0), 0u) << res->body;
  }
  // The refusals left the command thread free.
  const auto after = desktop.call("detect_render_concurrency", Json::object());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

}  // namespace
}  // namespace quillmere
