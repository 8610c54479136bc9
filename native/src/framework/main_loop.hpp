#pragma once
// Hands work from any thread to the GTK main loop. GTK and WebKit are touched only there.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quelvo::framework {

// Runs `task` on the main loop (the default GLib main context). Safe from any thread; when
// called on the main thread the task still runs later, never re-entrantly.
void run_on_main(std::function<void()> task);

// Runs `work` on one of GLib's worker threads. The work holds plain data only (no GTK, WebKit or
// other main-thread objects) and hands its outcome back itself (a Responder, or run_on_main).
// An exception thrown by `work` ends the work, never the program.
void run_in_background(std::function<void()> work);

// Jobs that run on GLib's worker threads one at a time, in the order they were posted. No worker
// waits for its turn: the worker that runs one job goes on with the next until none is left, so a
// long queue holds one worker, never the pool. Jobs hold plain data only, as with
// run_in_background; an exception thrown by one ends that job and the queue goes on.
class SerialBackground {
 public:
  void post(std::function<void()> job);

 private:
  struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    bool running = false;  // a worker is running the queue
  };
  static void run_queue(const std::shared_ptr<Queue>& queue);

  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

// True on the thread that owns the default main context.
bool on_main_thread();

}  // namespace quelvo::framework
