#include "shell/windows/gtk_file_drops.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <vector>

#include "core/path_text.hpp"

namespace quillmere::shell {
namespace {

// The web view answers drag-motion and drag-drop in handlers of its own that
// end the emission; those connected before ours would keep ours from ever
// running. An emission hook runs before any handler, so it blocks the view's
// handlers found at set-up for the length of a file drag and unblocks them
// afterwards (handlers the view connects later run after ours, which end
// the emission themselves).
constexpr std::array<const char*, 2> kTakenSignals = {"drag-motion", "drag-drop"};

struct FileDrops {
  GtkWidget* view = nullptr;
  EventHub* events = nullptr;
  std::string label;
  std::vector<gulong> view_handlers;  // the web view's own drag-motion and drag-drop handlers
  GdkDragContext* drag = nullptr;     // the file drag being taken, not owned
  bool inside = false;                // "enter" was sent
  bool dropping = false;
  int drop_x = 0;
  int drop_y = 0;
  guint pending_leave = 0;
};

constexpr const char* kDataKey = "quillmere-file-drops";

GdkAtom uri_list() {
  return gdk_atom_intern_static_string("text/uri-list");
}

bool offers_files(GdkDragContext* context) {
  GtkWidget* source = gtk_drag_get_source_widget(context);
  if (source != nullptr && WEBKIT_IS_WEB_VIEW(source)) return false;  // a page's own drag
  return g_list_find(gdk_drag_context_list_targets(context), uri_list()) != nullptr;
}

void emit(FileDrops& drops, const char* phase, int x, int y, Json paths = nullptr) {
  const int scale = gtk_widget_get_scale_factor(drops.view);
  Json payload = {{"phase", phase}};
  if (!paths.is_null()) payload["paths"] = std::move(paths);
  payload["x"] = x * scale;
  payload["y"] = y * scale;
  drops.events->emit_to(drops.label, "file-drop", payload);
}

void take(FileDrops& drops, GdkDragContext* context) {
  if (drops.drag == context) return;
  drops.drag = context;
  for (gulong handler : drops.view_handlers) g_signal_handler_block(drops.view, handler);
}

void give_back(FileDrops& drops) {
  if (drops.drag == nullptr) return;
  drops.drag = nullptr;
  drops.inside = false;
  drops.dropping = false;
  for (gulong handler : drops.view_handlers) g_signal_handler_unblock(drops.view, handler);
}

gboolean before_view_handlers(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 2) return TRUE;
  auto* widget = g_value_get_object(&values[0]);
  auto* drops = static_cast<FileDrops*>(g_object_get_data(G_OBJECT(widget), kDataKey));
  auto* context = GDK_DRAG_CONTEXT(g_value_get_object(&values[1]));
  if (drops != nullptr && context != nullptr && offers_files(context)) take(*drops, context);
  return TRUE;  // stay installed
}

gboolean on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto& drops = *static_cast<FileDrops*>(data);
  if (drops.drag != context) return FALSE;
  if (drops.pending_leave != 0) {
    g_source_remove(drops.pending_leave);
    drops.pending_leave = 0;
  }
  const GdkDragAction offered = gdk_drag_context_get_actions(context);
  gdk_drag_status(context,
                  (offered & GDK_ACTION_COPY) ? GDK_ACTION_COPY : gdk_drag_context_get_suggested_action(context), time);
  emit(drops, drops.inside ? "over" : "enter", x, y);
  drops.inside = true;
  return TRUE;
}

gboolean send_leave(gpointer data) {
  auto& drops = *static_cast<FileDrops*>(data);
  drops.pending_leave = 0;
  if (!drops.dropping) {
    emit(drops, "leave", 0, 0);
    give_back(drops);
  }
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
  auto& drops = *static_cast<FileDrops*>(data);
  if (drops.drag != context || drops.pending_leave != 0) return;
  drops.pending_leave = g_idle_add(send_leave, &drops);
}

gboolean on_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto& drops = *static_cast<FileDrops*>(data);
  if (drops.drag != context) return FALSE;
  if (drops.pending_leave != 0) {
    g_source_remove(drops.pending_leave);
    drops.pending_leave = 0;
  }
  drops.dropping = true;
  drops.drop_x = x;
  drops.drop_y = y;
  gtk_drag_get_data(view, context, uri_list(), time);
  return TRUE;
}

Json local_paths(GtkSelectionData* data) {
  Json paths = Json::array();
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uris != nullptr && *uri != nullptr; ++uri) {
    gchar* file_name = g_filename_from_uri(*uri, nullptr, nullptr);  // none for other schemes and hosts
    if (file_name == nullptr) continue;
    paths.push_back(path_text(file_name));
    g_free(file_name);
  }
  g_strfreev(uris);
  return paths;
}

void on_data(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
             gpointer user_data) {
  auto& drops = *static_cast<FileDrops*>(user_data);
  if (drops.drag != context || !drops.dropping) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  Json paths = local_paths(data);
  const bool any = !paths.empty();
  emit(drops, "drop", drops.drop_x, drops.drop_y, std::move(paths));
  gtk_drag_finish(context, any, FALSE, time);
  give_back(drops);
}

void forget(gpointer data) {
  auto* drops = static_cast<FileDrops*>(data);
  if (drops->pending_leave != 0) g_source_remove(drops->pending_leave);
  delete drops;
}

void install_hooks_once() {
  static const bool installed = [] {
    for (const char* name : kTakenSignals)
      g_signal_add_emission_hook(g_signal_lookup(name, GTK_TYPE_WIDGET), 0, before_view_handlers, nullptr, nullptr);
    return true;
  }();
  static_cast<void>(installed);
}

}  // namespace

void report_file_drops(GtkWidget* web_view, EventHub& events, std::string label) {
  install_hooks_once();
  auto* drops = new FileDrops{};
  drops->view = web_view;
  drops->events = &events;
  drops->label = std::move(label);
  // Found before ours are connected: these are the view's own. Each is
  // blocked to be found once, then all are unblocked again.
  for (const char* name : kTakenSignals) {
    const guint signal = g_signal_lookup(name, GTK_TYPE_WIDGET);
    const auto match = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED);
    while (const gulong handler = g_signal_handler_find(web_view, match, signal, 0, nullptr, nullptr, nullptr)) {
      g_signal_handler_block(web_view, handler);
      drops->view_handlers.push_back(handler);
    }
  }
  for (gulong handler : drops->view_handlers) g_signal_handler_unblock(web_view, handler);
  g_object_set_data_full(G_OBJECT(web_view), kDataKey, drops, forget);
  g_signal_connect(web_view, "drag-motion", G_CALLBACK(on_motion), drops);
  g_signal_connect(web_view, "drag-leave", G_CALLBACK(on_leave), drops);
  g_signal_connect(web_view, "drag-drop", G_CALLBACK(on_drop), drops);
  g_signal_connect(web_view, "drag-data-received", G_CALLBACK(on_data), drops);
}

}  // namespace quillmere::shell
