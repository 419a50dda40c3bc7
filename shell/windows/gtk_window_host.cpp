#include "shell/windows/gtk_window_host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "shell/windows/gtk_file_drops.hpp"
#include "shell/windows/window_spec.hpp"

namespace quillmere::shell {
namespace {

constexpr int kOffScreen = -32000;

// Keeps the web view on the bridge's own pages: a link elsewhere is not
// followed inside the window.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer origin_pointer) {
  const auto& origin = *static_cast<const std::string*>(origin_pointer);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view target = uri ? uri : "";
  if (target == origin || target.rfind(origin + "/", 0) == 0) return FALSE;  // default: allow
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The front end names its window through document.title.
void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  if (title && *title) gtk_window_set_title(GTK_WINDOW(window), title);
}

}  // namespace

GtkWindowHost::GtkWindowHost(EventHub& events, Options options) : events_(events), options_(std::move(options)) {
  if (options_.web_data_dir) {
    const std::string base = options_.web_data_dir->string();
    const std::string cache = (*options_.web_data_dir / "cache").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                                                        "base-cache-directory", cache.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
  } else {
    context_ = webkit_web_context_new_ephemeral();
  }
}

GtkWindowHost::~GtkWindowHost() {
  for (auto& [label, window] : windows_) {
    g_signal_handlers_disconnect_by_data(window, this);
    gtk_widget_destroy(window);
  }
  windows_.clear();
  if (context_) g_object_unref(context_);
}

bool GtkWindowHost::exists(std::string_view label) const {
  return windows_.count(label) != 0;
}

Outcome<void> GtkWindowHost::ensure(std::string_view label) {
  auto found = windows_.find(label);
  if (found != windows_.end()) {
    raise(found->second);
    return {};
  }
  return create(label);
}

Outcome<void> GtkWindowHost::create(std::string_view label) {
  const WindowSpec& shape = window_spec(label);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window == nullptr) return Failure{std::string(shape.failure_prefix) + "the toolkit could not create a window"};
  gtk_window_set_title(GTK_WINDOW(window), std::string(shape.title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), shape.width, shape.height);
  GdkGeometry hints{};
  hints.min_width = shape.min_width;
  hints.min_height = shape.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);

  GtkWidget* view = webkit_web_view_new_with_context(context_);
  if (view == nullptr) {
    gtk_widget_destroy(window);
    return Failure{std::string(shape.failure_prefix) + "the web view could not be created"};
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &options_.origin);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), window);
  report_file_drops(view, events_, std::string(label));
  gtk_container_add(GTK_CONTAINER(window), view);

  const std::string name(label);
  windows_.emplace(name, window);
  g_object_set_data_full(G_OBJECT(window), "quillmere-label", g_strdup(name.c_str()), g_free);
  g_signal_connect(window, "destroy", G_CALLBACK(&GtkWindowHost::on_window_destroyed), this);

  // Events sent before the page connects wait for it.
  events_.expect(label);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), options_.page_url(label).c_str());

  if (options_.e2e_headless) {
    gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
    gtk_window_move(GTK_WINDOW(window), kOffScreen, kOffScreen);
    gtk_widget_show_all(window);
  } else {
    raise(window);
  }
  return {};
}

void GtkWindowHost::raise(GtkWidget* widget) {
  if (options_.e2e_headless) {
    gtk_widget_show_all(widget);
    return;
  }
  // Each step may fail quietly; the stay-on-top pair brings the window in
  // front of other applications' windows without leaving it above them.
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_deiconify(window);
  gtk_widget_show_all(widget);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_keep_above(window, FALSE);
  gtk_window_present(window);
}

void GtkWindowHost::set_height(std::string_view label, int height) {
  const auto found = windows_.find(label);
  if (found == windows_.end()) return;
  GtkWindow* window = GTK_WINDOW(found->second);
  int width = 0;
  int current = 0;
  gtk_window_get_size(window, &width, &current);
  if (height == current) return;
  gtk_window_resize(window, width, height);
  if (height < current || options_.e2e_headless) return;
  // Centred on the work area of the monitor the window is on (the primary
  // one before the window is shown).
  GdkDisplay* display = gtk_widget_get_display(found->second);
  GdkWindow* shown = gtk_widget_get_window(found->second);
  GdkMonitor* monitor =
      shown ? gdk_display_get_monitor_at_window(display, shown) : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(window, area.x + std::max(0, area.width - width) / 2, area.y + std::max(0, area.height - height) / 2);
}

void GtkWindowHost::destroy(std::string_view label) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return;
  gtk_widget_destroy(found->second);  // on_window_destroyed does the bookkeeping
}

void GtkWindowHost::show_file_dialog(FileDialogRequest request, FileDialogDone done) {
  const auto found = windows_.find(request.window);
  if (found == windows_.end()) {
    done(Failure{"There is no window '" + request.window + "' to show the file dialog in"});
    return;
  }
  dialogs_.show(GTK_WINDOW(found->second), request, std::move(done));
}

void GtkWindowHost::on_window_destroyed(GtkWidget* window, void* self_pointer) {
  auto* self = static_cast<GtkWindowHost*>(self_pointer);
  const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(window), "quillmere-label"));
  if (label == nullptr) return;
  self->dialogs_.cancel_for(label);
  self->events_.forget(label);
  self->windows_.erase(std::string(label));
  if (self->windows_.empty() && self->options_.on_last_window_closed) self->options_.on_last_window_closed();
}

}  // namespace quillmere::shell
