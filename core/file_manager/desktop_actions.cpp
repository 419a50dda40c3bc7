/*
 * Builds the text of shell scripts, service menus and the launcher entry from actions and an
 * executable path, without touching the disk. Values are escaped for the place they land in: shell
 * double quotes, a desktop-entry string, or an Exec argument, which needs two rounds. Each text
 * also carries an identifier line, and the mark functions return the start of that line, so the
 * two must change together.
 */
#include "core/file_manager/desktop_actions.hpp"

#include "core/app_identity.hpp"
#include "core/file_manager/workflow_bundle.hpp"

namespace quillmere::file_manager {
namespace {

constexpr std::string_view kMarkKey = "X-Quillmere-Action=";

std::string exec_line(const FinderAction& action, std::string_view executable) {
  return "Exec=" + desktop_exec_argument(executable) + " " + action.arguments + " %f\n";
}

}  // namespace

std::string desktop_string(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Quoting for Exec comes first and string escaping second, because a reader undoes them in the
// opposite order. A "$" becomes "\$" and then "\\$"; a backslash becomes two and then four; "%"
// becomes "%%" so that it is not taken for a field code.
std::string desktop_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return desktop_string(quoted);
}

std::string script_file_name(const FinderAction& action) {
  std::string name = action.label;
  // The cast keeps UTF-8 bytes, which may be negative as plain char, from being taken for control
  // characters.
  for (char& c : name)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '-';
  return name;
}

// The starts run side by side, and the final wait keeps the script alive until they have ended. An
// item "a.png" becomes "$PWD/a.png", while one starting with "/" is kept.
std::string action_script(const FinderAction& action, std::string_view executable) {
  return "#!/bin/sh\n"
         "# " +
         bundle_identifier(action) +
         "\n"
         "APP=\"" +
         shell_double_quote_escape(executable) +
         "\"\n"
         "for f in \"$@\"; do\n"
         "  case \"$f\" in /*) ;; *) f=\"$PWD/$f\" ;; esac\n"
         "  \"$APP\" " +
         action.arguments +
         " \"$f\" >/dev/null 2>&1 &\n"
         "done\n"
         "wait\n";
}

std::string service_menu(const FinderAction& action, std::string_view executable) {
  return "[Desktop Entry]\n"
         "Type=Service\n"
         "ServiceTypes=KonqPopupMenu/Plugin\n"
         "MimeType=all/all;\n"
         "Actions=run;\n"
         "X-KDE-Submenu=" +
         std::string(kProductName) + "\n" + std::string(kMarkKey) + bundle_identifier(action) +
         "\n"
         "\n"
         "[Desktop Action run]\n"
         "Name=" +
         desktop_string(action.label) + "\n" + exec_line(action, executable);
}

std::string launcher_entry(const std::vector<FinderAction>& actions, std::string_view executable) {
  std::string ids;
  // Ids count from 1 and must match the group headers written in the loop below: two actions give
  // "action-1;action-2;".
  for (std::size_t i = 0; i < actions.size(); ++i) ids += "action-" + std::to_string(i + 1) + ";";
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" +
      std::string(kProductName) +
      "\n"
      "Comment=Render designs into PSD mockups\n"
      "Exec=" +
      desktop_exec_argument(executable) +
      " --open %f\n"
      "Terminal=false\n"
      "Categories=Graphics;\n"
      "MimeType=image/vnd.adobe.photoshop;\n"
      "Actions=" +
      ids + "\n" + std::string(kMarkKey) + launcher_identifier() + "\n";
  for (std::size_t i = 0; i < actions.size(); ++i) {
    entry += "\n[Desktop Action action-" + std::to_string(i + 1) + "]\nName=" + desktop_string(actions[i].label) +
             "\n" + exec_line(actions[i], executable);
  }
  return entry;
}

std::string launcher_identifier() {
  return ownership_prefix() + "launcher";
}

// The leading line feed ties the mark to the start of a line, so it is found only after a first
// line such as "#!/bin/sh".
std::string script_mark() {
  return "\n# " + ownership_prefix();
}

std::string desktop_entry_mark() {
  return "\n" + std::string(kMarkKey) + ownership_prefix();
}

}  // namespace quillmere::file_manager
