#pragma once

#include <string>
#include <string_view>

#include "core/file_manager/finder_actions.hpp"

// The Finder Quick Action of one action: a workflow bundle whose two files are
// generated from fixed text, so the same action and executable always give the
// same bytes and an installed bundle can be checked by comparing them.
namespace quillmere::file_manager {

// The text with every backslash, double quote, dollar sign and backquote
// preceded by a backslash: safe inside a double-quoted shell word.
std::string shell_double_quote_escape(std::string_view text);

// APP="<executable>", then a loop starting the executable once per selected
// item in the background with the action's arguments, then `wait`.
std::string workflow_script(const FinderAction& action, std::string_view executable);

// "Contents/Info.plist": the bundle identifier, the label as name and menu title.
std::string workflow_info_plist(const FinderAction& action);

// "Contents/document.wflow": a Run Shell Script action holding the script.
std::string workflow_document(const FinderAction& action, std::string_view executable);

// The key of the action in the services status: identifier - label - message.
std::string services_status_key(const FinderAction& action);

}  // namespace quillmere::file_manager
