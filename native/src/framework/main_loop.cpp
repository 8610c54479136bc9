#include "framework/main_loop.hpp"

#include <gio/gio.h>

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

namespace quelvo::framework {

namespace {

void report_failure(const char* what) { std::cerr << "quelvo-desktop: background work failed" << what << '\n'; }

// Runs `job` on this worker thread and then lets its captures go here, where they were used.
// Nothing thrown may leave a worker thread (it would end the program): what `job` throws is
// reported instead.
void run_guarded(std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& error) {
    report_failure((std::string(": ") + error.what()).c_str());
  } catch (...) {
    report_failure("");
  }
  job = nullptr;
}

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data)); }

}  // namespace

void run_on_main(std::function<void()> task) {
  // The idle source owns the task; delete_task frees it after it ran (or if the loop ends first).
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_task, owned.release(), delete_task);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void run_in_background(std::function<void()> work) {
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  g_task_set_task_data(task, owned.release(), delete_task);
  g_task_run_in_thread(task, [](GTask* self, gpointer, gpointer data, GCancellable*) {
    // A job that throws has not answered; a Responder among its captures answers for it as they go.
    run_guarded(*static_cast<std::function<void()>*>(data));
    g_task_return_boolean(self, TRUE);
  });
  g_object_unref(task);
}

void SerialBackground::post(std::function<void()> job) {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->jobs.push_back(std::move(job));
    if (queue_->running) return;  // the running worker takes it in turn
    queue_->running = true;
  }
  run_in_background([queue = queue_] { run_queue(queue); });
}

void SerialBackground::run_queue(const std::shared_ptr<Queue>& queue) {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(queue->mutex);
      if (queue->jobs.empty()) {
        queue->running = false;
        return;
      }
      job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
    }
    // Guarded here, not by run_in_background: the queue must go on (and be marked idle) whatever
    // one job does, and its captures go before the next job starts.
    run_guarded(job);
  }
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

}  // namespace quelvo::framework
