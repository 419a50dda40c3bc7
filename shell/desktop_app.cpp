#include "shell/desktop_app.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <cstdio>
#include <future>
#include <iostream>

#include "core/app_data_dir.hpp"
#include "core/environment.hpp"
#include "core/pending_automation.hpp"
#include "core/secure_token.hpp"
#include "shell/background_runtime.hpp"
#include "shell/bridge/frontend_assets.hpp"
#include "shell/bridge/http_bridge.hpp"
#include "shell/command_registry.hpp"
#include "shell/commands/shell_commands.hpp"
#include "shell/dedicated_command_thread.hpp"
#include "shell/dispatcher.hpp"
#include "shell/event_hub.hpp"
#include "shell/launch_request.hpp"
#include "shell/single_instance.hpp"
#include "shell/startup_setup.hpp"
#include "shell/system_opener.hpp"
#include "shell/windows/gtk_command_thread.hpp"
#include "shell/windows/gtk_window_host.hpp"

namespace quillmere::shell {
namespace {

int fail_start(const std::string& reason) {
  std::cerr << "error while running Quillmere: " << reason << std::endl;
  return 1;
}

bool has_display() {
  const auto x11 = env_value("DISPLAY");
  const auto wayland = env_value("WAYLAND_DISPLAY");
  return (x11 && !x11->empty()) || (wayland && !wayland->empty());
}

// The process-wide pieces every mode shares, in the order they are built.
struct Core {
  PendingAutomation pending;
  SystemOpener opener;
  EventHub events;
  BackgroundRuntime background;
  CommandRegistry registry;
};

// Serve mode: the command thread is a plain thread; the main thread waits
// for SIGINT or SIGTERM.
int run_serving(Core& core, const LaunchRequest& request, sigset_t stop_signals) {
  DedicatedCommandThread command_thread;
  NoWindowHost windows;
  ShellServices services{command_thread, core.background, windows,
                         core.events,    core.pending,    core.opener};
  register_all_commands(core.registry, services);
  Dispatcher dispatcher(core.registry, command_thread, core.background);

  HttpBridge bridge(dispatcher, core.events, make_secure_token(), find_frontend_assets());
  if (auto started = bridge.start(); !started) return fail_start(started.error());

  std::promise<Outcome<void>> setup_done;
  command_thread.post([&] { setup_done.set_value(run_setup(request, services)); });
  if (auto setup = setup_done.get_future().get(); !setup) return fail_start(setup.error());

  std::cout << "Quillmere is serving at " << bridge.launch_url() << std::endl;

  int received = 0;
  sigwait(&stop_signals, &received);
  command_thread.stop();
  bridge.stop();
  core.background.stop();
  return 0;
}

gboolean quit_main_loop(gpointer) {
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

int run_windowed(Core& core, const LaunchRequest& request, bool e2e_headless) {
  GtkCommandThread command_thread;
  Dispatcher dispatcher(core.registry, command_thread, core.background);
  HttpBridge bridge(dispatcher, core.events, make_secure_token(), find_frontend_assets());
  // Bound first: the windows need the page address. Nothing is answered
  // until the commands are registered and serve() runs.
  if (auto bound = bridge.bind(); !bound) return fail_start(bound.error());

  GtkWindowHost::Options options;
  options.page_url = [&bridge](std::string_view label) { return bridge.window_url(label); };
  options.origin = "http://127.0.0.1:" + std::to_string(bridge.port());
  if (auto data = app_data_dir()) options.web_data_dir = data.value() / "webview";
  options.e2e_headless = e2e_headless;
  options.on_last_window_closed = [] { gtk_main_quit(); };
  auto windows = std::make_unique<GtkWindowHost>(core.events, std::move(options));

  ShellServices services{command_thread, core.background, *windows,
                         core.events,    core.pending,    core.opener};
  register_all_commands(core.registry, services);
  bridge.serve();

  g_unix_signal_add(SIGINT, quit_main_loop, nullptr);
  g_unix_signal_add(SIGTERM, quit_main_loop, nullptr);

  std::string setup_error;
  command_thread.post([&] {
    if (auto setup = run_setup(request, services); !setup) {
      setup_error = setup.error();
      gtk_main_quit();
    }
  });
  gtk_main();

  command_thread.stop();
  bridge.stop();
  core.background.stop();
  windows.reset();
  if (!setup_error.empty()) return fail_start(setup_error);
  return 0;
}

}  // namespace

int run_desktop(int argc, char** argv) {
  const DesktopOptions options = parse_desktop_options(argc, argv);

  if (!env_is_one("QUILLMERE_DISABLE_SINGLE_INSTANCE") &&
      acquire_single_instance(options.launch_args) == InstanceRole::Forwarded)
    return 0;
  const bool e2e_headless = env_is_one("QUILLMERE_E2E_HEADLESS");
  const bool serve = options.serve || options.headless || !has_display();

  // In serve mode the stop signals are taken by sigwait: block them before
  // any thread starts so that every thread inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  if (serve) pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A window that goes away mid-reply must not end the process.
  signal(SIGPIPE, SIG_IGN);

  if (!serve && !gtk_init_check(&argc, &argv))
    return fail_start("the display '" + env_value("DISPLAY").value_or("") + "' cannot be opened");

  try {
    Core core;
    const LaunchRequest request = parse_launch_request(options.launch_args);
    return serve ? run_serving(core, request, stop_signals)
                 : run_windowed(core, request, e2e_headless);
  } catch (const std::exception& error) {
    return fail_start(error.what());
  }
}

}  // namespace quillmere::shell
