#pragma once

#include <string>

#include "shell/event_hub.hpp"

typedef struct _GtkWidget GtkWidget;

namespace quillmere::shell {

// Files dragged from another program (a file manager) onto a window's web
// view reach the window's page as "file-drop" events instead of the page's
// own drag events:
//
//   {"phase": "enter" | "over" | "leave", "x", "y"}
//   {"phase": "drop", "paths": [absolute paths], "x", "y"}
//
// x and y are physical pixels from the view's top-left corner. Only drags
// offering "text/uri-list" that no web view started are taken; every other
// drag (text, links, drags out of a page) stays with the web view. GTK reports leaving before a drop, so "leave" is
// sent only when no drop follows.
void report_file_drops(GtkWidget* web_view, EventHub& events, std::string label);

}  // namespace quillmere::shell
