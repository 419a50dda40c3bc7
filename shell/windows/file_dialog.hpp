#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/json_document.hpp"
#include "core/outcome.hpp"

namespace quillmere::shell {

// What a dialog refuses with where there is no application window (serve
// mode, headless runs).
inline constexpr const char* kNoFileDialogs = "File dialogs are available only in the application window.";

// One entry of a dialog's type list: "Photoshop documents" with {"psd"}.
// Extensions are given without the dot and match in any letter case.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// A file dialog asked for by a window.
struct FileDialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  std::string window;  // the label of the window it belongs to
  std::string title;
  bool directory = false;    // Open: choose folders instead of files
  bool multiple = false;     // Open: more than one may be chosen
  std::string default_path;  // Save: the suggested name, or a path to it
  std::vector<FileFilter> filters;
};

// The chosen absolute paths, none when the person cancelled; or why no
// dialog could be shown.
using FileDialogDone = std::function<void(Outcome<std::vector<std::string>>)>;

// The filters of a command's `filters` argument: an array of
// {"name": text, "extensions": [text, ...]}.
Outcome<std::vector<FileFilter>> file_filters_from_json(const Json& value);

}  // namespace quillmere::shell
