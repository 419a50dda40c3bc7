#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/file_manager/finder_actions.hpp"

// The same actions for the file managers of Linux desktops: a script per
// action for GNOME Files (its Scripts menu shows the file name), a service
// menu per action for Dolphin (grouped under one submenu), and one desktop
// entry whose actions a launcher offers. Every file carries its bundle
// identifier, which marks it as ours.
namespace quillmere::file_manager {

// A value of a desktop-entry key: backslash, line feed, tab and carriage
// return written as escapes.
std::string desktop_string(std::string_view text);

// One argument of a desktop-entry Exec line: in double quotes, with double
// quote, backquote, dollar sign and backslash escaped by a backslash and "%"
// doubled, then written as a desktop string.
std::string desktop_exec_argument(std::string_view argument);

// The script's file name: the label, with "/" and control characters turned
// into "-".
std::string script_file_name(const FinderAction& action);

// A /bin/sh script that starts the executable once per selected item (made
// absolute against the current folder), in the background, then waits.
std::string action_script(const FinderAction& action, std::string_view executable);

// A service menu with the single action, under the "Quillmere" submenu, for
// every file and folder.
std::string service_menu(const FinderAction& action, std::string_view executable);

// The application's launcher entry with every action, one launch per file.
std::string launcher_entry(const std::vector<FinderAction>& actions, std::string_view executable);

// The identifier the launcher entry is marked with.
std::string launcher_identifier();

// How an installed file of ours is recognised: its marker line starts so.
std::string script_mark();
std::string desktop_entry_mark();

}  // namespace quillmere::file_manager
