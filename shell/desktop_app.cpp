#include "shell/desktop_app.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <filesystem>
#include <iostream>
#include <optional>

#include "core/app_data_dir.hpp"
#include "core/environment.hpp"
#include "core/hardware_threads.hpp"
#include "core/sample_library.hpp"
#include "shell/desktop_wiring.hpp"
#include "shell/launch_request.hpp"
#include "shell/single_instance.hpp"
#include "shell/start_failure.hpp"
#include "shell/start_mode.hpp"
#include "shell/windowless_run.hpp"
#include "shell/windows/gtk_command_thread.hpp"
#include "shell/windows/gtk_window_host.hpp"

namespace quillmere::shell {
namespace {

bool has_display() {
  const auto x11 = env_value("DISPLAY");
  const auto wayland = env_value("WAYLAND_DISPLAY");
  return (x11 && !x11->empty()) || (wayland && !wayland->empty());
}

// A first start with a window shows the sample library; a failure to write
// it is reported and the start goes on.
void seed_sample_library_once() {
  const auto data = app_data_dir();
  if (!data) return;
  engine::EngineContext engine(hardware_threads());
  const engine::PixelMemoryScope memory(&engine.pixel_memory());
  if (auto seeded = seed_sample_library(data.value(), engine.executor()); !seeded)
    std::cerr << "Quillmere could not write the sample templates: " << seeded.error() << std::endl;
}

gboolean quit_main_loop(gpointer) {
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

// Windowed mode: the GTK main loop's thread is the command thread; the loop
// runs until the last window closes or SIGINT/SIGTERM.
int run_windowed(const LaunchRequest& request, const std::optional<std::filesystem::path>& single_instance_socket,
                 bool e2e_headless) {
  DesktopWiring wiring(std::make_unique<GtkCommandThread>());
  GtkWindowHost* windows = nullptr;
  auto started = wiring.start([e2e_headless, &windows](const HttpBridge& bridge, EventHub& events) {
    GtkWindowHost::Options options;
    options.page_url = [&bridge](std::string_view label) { return bridge.window_url(label); };
    options.origin = "http://127.0.0.1:" + std::to_string(bridge.port());
    if (auto data = app_data_dir()) options.web_data_dir = data.value() / "webview";
    options.e2e_headless = e2e_headless;
    options.on_last_window_closed = [] { gtk_main_quit(); };
    auto host = std::make_unique<GtkWindowHost>(events, std::move(options));
    windows = host.get();
    return host;
  });
  if (!started) return fail_start(started.error());

  g_unix_signal_add(SIGINT, quit_main_loop, nullptr);
  g_unix_signal_add(SIGTERM, quit_main_loop, nullptr);

  std::string setup_error;
  wiring.post_setup(request, [&setup_error](Outcome<void> setup) {
    if (!setup) {
      setup_error = setup.error();
      gtk_main_quit();
    }
  });
  if (single_instance_socket) wiring.listen_for_second_launches(*single_instance_socket);
  gtk_main();

  // A dialog still open answers now: its request holds a bridge thread
  // that stopping the bridge waits for.
  if (windows) windows->close_file_dialogs();
  wiring.stop();
  if (!setup_error.empty()) return fail_start(setup_error);
  return 0;
}

}  // namespace

int run_desktop(int argc, char** argv) {
  const DesktopOptions options = parse_desktop_options(argc, argv);

  std::optional<std::filesystem::path> single_instance_socket;
  if (!env_is_one("QUILLMERE_DISABLE_SINGLE_INSTANCE")) {
    single_instance_socket = single_instance_socket_path();
    if (acquire_single_instance(*single_instance_socket, options.args) == InstanceRole::Forwarded) return 0;
  }

  try {
    const LaunchRequest request = parse_launch_request(options.args, 1);
    const StartMode mode = choose_start_mode(options, request, has_display());

    // A window that goes away mid-reply must not end the process.
    signal(SIGPIPE, SIG_IGN);
    if (mode != StartMode::HeadlessJobs) seed_sample_library_once();

    if (mode != StartMode::Windowed) return run_without_windows(mode, request, single_instance_socket);
    if (!gtk_init_check(&argc, &argv))
      return fail_start("the display '" + env_value("DISPLAY").value_or("") + "' cannot be opened");
    return run_windowed(request, single_instance_socket, env_is_one("QUILLMERE_E2E_HEADLESS"));
  } catch (const std::exception& error) {
    return fail_start(error.what());
  }
}

}  // namespace quillmere::shell
