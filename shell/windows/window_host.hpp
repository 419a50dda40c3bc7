#pragma once

#include <string_view>

#include "core/outcome.hpp"
#include "shell/windows/file_dialog.hpp"

namespace quillmere::shell {

// Creates, raises and destroys the application's windows by label. Every
// call is made on the command thread (the user-interface thread).
class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Raises the window with this label, creating it first when there is none.
  // A creation failure is the window's failure text followed by the reason.
  virtual Outcome<void> ensure(std::string_view label) = 0;

  // Destroys the window at once, without a close request; nothing when there
  // is none.
  virtual void destroy(std::string_view label) = 0;

  virtual bool exists(std::string_view label) const = 0;

  // Gives the window this inner height in logical pixels, keeping its width,
  // and centres it on its monitor again when it grew; nothing when there is
  // no such window (and nowhere without windows).
  virtual void set_height(std::string_view label, int height) {
    (void)label;
    (void)height;
  }

  // Shows an open or save dialog for the window and returns at once; `done`
  // is called once, later, with the choice. Where there are no windows the
  // dialog is refused at once with kNoFileDialogs.
  virtual void show_file_dialog(FileDialogRequest request, FileDialogDone done) {
    (void)request;
    done(Failure{kNoFileDialogs});
  }
};

// Serve mode: the pages are opened by a browser, so there is no window to
// create, raise or destroy.
class NoWindowHost final : public WindowHost {
 public:
  Outcome<void> ensure(std::string_view) override { return {}; }
  void destroy(std::string_view) override {}
  bool exists(std::string_view) const override { return false; }
};

}  // namespace quillmere::shell
