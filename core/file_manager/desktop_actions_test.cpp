/*
 * Pins the exact text generated for scripts, service menus and the launcher entry. Expected
 * strings are written out in full, so a change to a template, an escape or the order of lines
 * makes a test fail. The script and service-menu tests share one label and one executable path
 * full of special characters, which shows how the same input is escaped differently in each.
 */
#include "core/file_manager/desktop_actions.hpp"

#include <gtest/gtest.h>

namespace quillmere::file_manager {
namespace {

// Index 0 is the open action, so the collection's action is kActions[1]. Its label holds a slash,
// a backslash, double quotes, "$" and backquotes.
const std::vector<FinderAction> kActions = finder_actions({{"c-7", "Tees/Mugs \\ \"A\" $x `y`"}});
const std::string kExecutable = R"(/opt/Q "1" $HOME `x` \b 100%/quillmere-desktop)";

// Only "/" changes in the file name. In the script each character special inside double quotes
// gets one backslash, while "%" stays single because the shell gives it no meaning there.
TEST(DesktopActions, ScriptBytes) {
  EXPECT_EQ(script_file_name(kActions[1]), "Quillmere - Render with Tees-Mugs \\ \"A\" $x `y`");
  EXPECT_EQ(action_script(kActions[1], kExecutable),
            "#!/bin/sh\n"
            "# app.quillmere.desktop.quickaction.render-with-collection-c-7\n"
            "APP=\"/opt/Q \\\"1\\\" \\$HOME \\`x\\` \\\\b 100%/quillmere-desktop\"\n"
            "for f in \"$@\"; do\n"
            "  case \"$f\" in /*) ;; *) f=\"$PWD/$f\" ;; esac\n"
            "  \"$APP\" --run-collection c-7 \"$f\" >/dev/null 2>&1 &\n"
            "done\n"
            "wait\n");
}

// The slash stays in the visible label, unlike in the script's file name, and the "$" of the path
// reaches the Exec line behind two backslashes.
TEST(DesktopActions, ServiceMenuBytes) {
  EXPECT_EQ(service_menu(kActions[1], kExecutable),
            "[Desktop Entry]\n"
            "Type=Service\n"
            "ServiceTypes=KonqPopupMenu/Plugin\n"
            "MimeType=all/all;\n"
            "Actions=run;\n"
            "X-KDE-Submenu=Quillmere\n"
            "X-Quillmere-Action=app.quillmere.desktop.quickaction.render-with-collection-c-7\n"
            "\n"
            "[Desktop Action run]\n"
            "Name=Quillmere - Render with Tees/Mugs \\\\ \"A\" $x `y`\n"
            // Quoted for the Exec line ("\" before " ` $ \, "%%"), then "\" doubled as a desktop string.
            "Exec=\"/opt/Q \\\\\"1\\\\\" \\\\$HOME \\\\`x\\\\` \\\\\\\\b 100%%/quillmere-desktop\" "
            "--run-collection c-7 %f\n");
}

// Without collections four actions remain, the open action and three library ones. The ids in the
// Actions line must match the groups below in number and order.
TEST(DesktopActions, LauncherEntryBytes) {
  EXPECT_EQ(launcher_entry(finder_actions({}), "/opt/quillmere-desktop"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Quillmere\n"
            "Comment=Render designs into PSD mockups\n"
            "Exec=\"/opt/quillmere-desktop\" --open %f\n"
            "Terminal=false\n"
            "Categories=Graphics;\n"
            "MimeType=image/vnd.adobe.photoshop;\n"
            "Actions=action-1;action-2;action-3;action-4;\n"
            "X-Quillmere-Action=app.quillmere.desktop.quickaction.launcher\n"
            "\n"
            "[Desktop Action action-1]\n"
            "Name=Open in Quillmere\n"
            "Exec=\"/opt/quillmere-desktop\" --open %f\n"
            "\n"
            "[Desktop Action action-2]\n"
            "Name=Quillmere - Add to library - Mockup images\n"
            "Exec=\"/opt/quillmere-desktop\" --add-to-library mockup-images %f\n"
            "\n"
            "[Desktop Action action-3]\n"
            "Name=Quillmere - Add to library - Mockup PSDs\n"
            "Exec=\"/opt/quillmere-desktop\" --add-to-library mockup-psds %f\n"
            "\n"
            "[Desktop Action action-4]\n"
            "Name=Quillmere - Add to library - Design images\n"
            "Exec=\"/opt/quillmere-desktop\" --add-to-library design-images %f\n");
}

// A raw line feed in a label would end the Name line and start a new one, so the menu holds a
// backslash and "n" instead, while the file name gets "-".
TEST(DesktopActions, ControlCharactersNeverBreakALine) {
  const auto actions = finder_actions({{"c-1", "Two\nlines\ttab"}});
  EXPECT_EQ(script_file_name(actions[1]), "Quillmere - Render with Two-lines-tab");
  EXPECT_NE(service_menu(actions[1], "/q").find("Name=Quillmere - Render with Two\\nlines\\ttab\n"), std::string::npos);
}

}  // namespace
}  // namespace quillmere::file_manager
