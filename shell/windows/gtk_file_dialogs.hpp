#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/windows/file_dialog.hpp"

typedef struct _GtkWindow GtkWindow;

namespace quillmere::shell {

// The open and save dialogs of the application's windows: the system's
// native chooser (GtkFileChooserNative), modal for its window. Showing
// returns at once; the choice arrives from the GTK main loop, so no main
// loop is nested and the command thread keeps running. Every dialog
// answers once: with the choice, with nothing when cancelled, or with
// nothing when its window goes first. Used on the GTK thread only.
class GtkFileDialogs {
 public:
  GtkFileDialogs();
  ~GtkFileDialogs();  // answers every open dialog as cancelled
  GtkFileDialogs(const GtkFileDialogs&) = delete;
  GtkFileDialogs& operator=(const GtkFileDialogs&) = delete;

  void show(GtkWindow* parent, const FileDialogRequest& request, FileDialogDone done);

  // Closes the dialogs of the window, answering them as cancelled.
  void cancel_for(std::string_view window);
  void cancel_all();

  struct Open;

 private:
  void finish(Open* dialog, std::vector<std::string> chosen);
  static void on_response(void* native, int response, void* open);

  std::vector<std::unique_ptr<Open>> open_;
};

}  // namespace quillmere::shell
