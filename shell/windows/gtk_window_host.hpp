#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "shell/event_hub.hpp"
#include "shell/windows/gtk_file_dialogs.hpp"
#include "shell/windows/window_host.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;

namespace quillmere::shell {

// Windows on Linux: a GTK 3 window holding a WebKitGTK web view that loads
// the bridge's page for the window's label. Only the bridge's own origin can
// be shown; other navigations are refused.
class GtkWindowHost final : public WindowHost {
 public:
  struct Options {
    // The page address (with the launch token) for a label.
    std::function<std::string(std::string_view label)> page_url;
    std::string origin;  // "http://127.0.0.1:<port>"
    // Where the web view keeps its storage; nothing kept when empty.
    std::optional<std::filesystem::path> web_data_dir;
    // Test switch: windows go to (-32000, -32000) and are shown without
    // being raised or focused.
    bool e2e_headless = false;
    // Called when the last window has gone.
    std::function<void()> on_last_window_closed;
  };

  GtkWindowHost(EventHub& events, Options options);
  ~GtkWindowHost() override;

  Outcome<void> ensure(std::string_view label) override;
  void destroy(std::string_view label) override;
  bool exists(std::string_view label) const override;
  void set_height(std::string_view label, int height) override;
  // Modal for the window with the request's label; a window that goes
  // first answers its dialogs as cancelled.
  void show_file_dialog(FileDialogRequest request, FileDialogDone done) override;
  // Answers every open dialog as cancelled (before the bridge stops).
  void close_file_dialogs() { dialogs_.cancel_all(); }

 private:
  Outcome<void> create(std::string_view label);
  void raise(GtkWidget* window);
  static void on_window_destroyed(GtkWidget* window, void* self);

  EventHub& events_;
  Options options_;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, GtkWidget*, std::less<>> windows_;
  GtkFileDialogs dialogs_;
};

}  // namespace quillmere::shell
