/*
 * Queues tasks from other threads and runs them on the GTK main loop through a single idle source,
 * one task per turn.
 */
#include "shell/windows/gtk_command_thread.hpp"

#include <glib.h>

namespace quillmere::shell {

bool GtkCommandThread::post(std::function<void()> task) {
  std::lock_guard guard(lock_);
  if (stopped_) return false;
  tasks_.push_back(std::move(task));
  // scheduled_ is true while the source exists, so a burst of posts adds just one.
  if (!scheduled_) {
    scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkCommandThread::run_next, this, nullptr);
  }
  return true;
}

int GtkCommandThread::run_next(void* self_pointer) {
  auto* self = static_cast<GtkCommandThread*>(self_pointer);
  std::function<void()> task;
  {
    std::lock_guard guard(self->lock_);
    if (self->tasks_.empty()) {
      // Cleared under the same lock as the emptiness check, so a concurrent post() either is seen
      // here or adds a new source.
      self->scheduled_ = false;
      return G_SOURCE_REMOVE;
    }
    task = std::move(self->tasks_.front());
    self->tasks_.pop_front();
  }
  // Runs unlocked, so a task may itself call post() or stop().
  task();
  return G_SOURCE_CONTINUE;
}

void GtkCommandThread::stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard guard(lock_);
    stopped_ = true;
    dropped.swap(tasks_);
  }
  // Destroyed outside the lock: a dropped task answers its caller.
}

}  // namespace quillmere::shell
