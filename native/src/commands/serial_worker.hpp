#pragma once
// One background thread that runs jobs one at a time, in the order they were queued.
// Used so that secret-store calls (blocking D-Bus round trips, maybe an unlock prompt) keep
// off the UI thread while their replies still leave in arrival order.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quelvo::commands {

class SerialWorker {
 public:
  using Job = std::function<void()>;

  SerialWorker();
  ~SerialWorker();  // finishes the running job, drops the queued ones, joins the thread
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void post(Job job);

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts after the members it uses exist
};

}  // namespace quelvo::commands
