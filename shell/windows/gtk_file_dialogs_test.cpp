// The native dialogs on a real display (run under xvfb-run; skipped without
// one): showing returns at once and leaves the main loop turning, and every
// dialog answers exactly once.
#include "shell/windows/gtk_file_dialogs.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <optional>

namespace quillmere::shell {
namespace {

using Chosen = Outcome<std::vector<std::string>>;

// Turns the main loop for at least `duration`; counts the idle turns it saw.
int turn_main_loop(std::chrono::milliseconds duration) {
  int turns = 0;
  const guint idle = g_idle_add(
      [](gpointer count) -> gboolean {
        ++*static_cast<int*>(count);
        return G_SOURCE_CONTINUE;
      },
      &turns);
  // An open file chooser may keep the loop busy with work of its own (it
  // lists the folder) that runs before idle sources: the loop turns for
  // `duration`, and on until an idle turn came, for 5 s at the most.
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + duration, latest = start + std::chrono::seconds(5);
  for (auto now = start; now < end || (turns == 0 && now < latest); now = std::chrono::steady_clock::now())
    g_main_context_iteration(nullptr, FALSE);
  g_source_remove(idle);
  return turns;
}

FileDialogRequest request_for(std::string window, FileDialogRequest::Kind kind) {
  FileDialogRequest request;
  request.kind = kind;
  request.window = std::move(window);
  request.title = "Add mockups";
  request.multiple = true;
  request.default_path = "/tmp/render.png";
  request.filters = {{"Photoshop documents", {"psd", "psb"}}, {"All files", {"*"}}};
  return request;
}

TEST(GtkFileDialogs, ShowReturnsAtOnceAndClosingTheWindowAnswersCancelled) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display: run under xvfb-run";
  GtkWidget* main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(main_window);

  std::optional<GtkFileDialogs> dialogs(std::in_place);
  int answers = 0;
  std::optional<Chosen> open_answer, save_answer;
  dialogs->show(GTK_WINDOW(main_window), request_for("main", FileDialogRequest::Kind::Open), [&](Chosen chosen) {
    ++answers;
    open_answer = std::move(chosen);
  });
  dialogs->show(GTK_WINDOW(main_window), request_for("main", FileDialogRequest::Kind::Save), [&](Chosen chosen) {
    ++answers;
    save_answer = std::move(chosen);
  });
  // Both are open, the loop keeps turning, and nothing has answered.
  EXPECT_GT(turn_main_loop(std::chrono::milliseconds(300)), 0);
  EXPECT_EQ(answers, 0);

  dialogs->cancel_for("automation");
  EXPECT_EQ(answers, 0);
  dialogs->cancel_for("main");
  EXPECT_EQ(answers, 2);
  ASSERT_TRUE(open_answer && *open_answer);
  EXPECT_TRUE(open_answer->value().empty());
  ASSERT_TRUE(save_answer && *save_answer);
  EXPECT_TRUE(save_answer->value().empty());

  // Closing the application answers what is still open, once.
  dialogs->show(GTK_WINDOW(main_window), request_for("main", FileDialogRequest::Kind::Open),
                [&](Chosen) { ++answers; });
  dialogs.reset();
  EXPECT_EQ(answers, 3);
  gtk_widget_destroy(main_window);
  turn_main_loop(std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace quillmere::shell
