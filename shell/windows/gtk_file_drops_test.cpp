// File drops on a real display (run under xvfb-run; skipped without one): a
// drag from another window, driven through the X server's test extension
// like a person's pointer, reaches the web view's window as "file-drop"
// events instead of the page.
#include "shell/windows/gtk_file_drops.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>
#include <vector>

// Last: the X headers define macros (None, Bool) that clash with GoogleTest.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace quillmere::shell {
namespace {

void turn_main_loop(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
}

// A window at a fixed place on the screen (there is no window manager).
GtkWidget* window_at(int x, int y, int width, int height, GtkWidget* child) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(window), x, y);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_container_add(GTK_CONTAINER(window), child);
  gtk_widget_show_all(window);
  return window;
}

void give_uris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  const char* uris[] = {"file:///tmp/My%20Art/logo.png", "https://example.com/x.png", "file:///tmp/mock.psd", nullptr};
  gtk_selection_data_set_uris(data, const_cast<char**>(uris));
}

// Offers two files and a web link as "text/uri-list".
GtkWidget* file_source() {
  GtkWidget* box = gtk_event_box_new();
  const GtkTargetEntry uri_list{const_cast<char*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(give_uris), nullptr);
  return box;
}

class Pointer {
 public:
  Pointer() : display_(gdk_x11_display_get_xdisplay(gdk_display_get_default())) {}
  void move_to(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    settle();
  }
  void button(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    settle();
  }
  // Moves in small steps, as a hand does, so every window sees the drag pass.
  void glide(int from_x, int from_y, int to_x, int to_y) {
    constexpr int kSteps = 12;
    for (int step = 1; step <= kSteps; ++step)
      move_to(from_x + (to_x - from_x) * step / kSteps, from_y + (to_y - from_y) * step / kSteps);
  }

 private:
  void settle() {
    XFlush(display_);
    turn_main_loop(std::chrono::milliseconds(40));
  }
  Display* display_;
};

std::vector<Json> drain(EventStream& stream) {
  std::vector<Json> payloads;
  while (auto message = stream.next(std::chrono::milliseconds(0))) {
    Json parsed = Json::parse(message->json);
    EXPECT_EQ(parsed["event"], "file-drop");
    payloads.push_back(parsed["payload"]);
  }
  return payloads;
}

std::vector<std::string> phases(const std::vector<Json>& payloads) {
  std::vector<std::string> seen;
  for (const Json& payload : payloads)
    if (seen.empty() || seen.back() != payload["phase"]) seen.push_back(payload["phase"].get<std::string>());
  return seen;
}

TEST(GtkFileDrops, FilesDraggedOntoTheViewArriveAsEventsAndLeavingIsReported) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display: run under xvfb-run";
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) GTEST_SKIP() << "needs an X display";
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(gdk_x11_display_get_xdisplay(gdk_display_get_default()), &event_base, &error_base, &major,
                           &minor))
    GTEST_SKIP() << "the X server has no test extension";

  EventHub events;
  auto stream = events.subscribe("main");
  GtkWidget* view = webkit_web_view_new();
  report_file_drops(view, events, "main");
  GtkWidget* target = window_at(0, 0, 400, 300, view);
  GtkWidget* source = window_at(600, 0, 100, 100, file_source());
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<html><body>drop here</body></html>", nullptr);
  turn_main_loop(std::chrono::milliseconds(800));
  const int scale = gtk_widget_get_scale_factor(view);

  Pointer pointer;
  // Onto the view, and dropped there.
  pointer.move_to(650, 50);
  pointer.button(true);
  pointer.glide(650, 50, 200, 150);
  pointer.glide(200, 150, 120, 80);
  pointer.button(false);
  turn_main_loop(std::chrono::milliseconds(300));
  std::vector<Json> dropped = drain(*stream);
  ASSERT_FALSE(dropped.empty());
  EXPECT_EQ(phases(dropped), (std::vector<std::string>{"enter", "over", "drop"}));
  const Json& drop = dropped.back();
  EXPECT_EQ(drop["paths"], Json::array({"/tmp/My Art/logo.png", "/tmp/mock.psd"}));
  EXPECT_EQ(drop["x"], 120 * scale);
  EXPECT_EQ(drop["y"], 80 * scale);

  // Over the view and away again: "leave", and no drop.
  pointer.move_to(650, 50);
  pointer.button(true);
  pointer.glide(650, 50, 200, 150);
  pointer.glide(200, 150, 650, 200);
  pointer.button(false);
  turn_main_loop(std::chrono::milliseconds(300));
  EXPECT_EQ(phases(drain(*stream)), (std::vector<std::string>{"enter", "over", "leave"}));

  gtk_widget_destroy(source);
  gtk_widget_destroy(target);
  turn_main_loop(std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace quillmere::shell
