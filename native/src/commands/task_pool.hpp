#pragma once
// A fixed set of worker threads for long-running commands (HTTP requests, office conversions).
// Jobs start in the order they were posted, as soon as a thread is free, and run side by side,
// so their replies leave in the order they finish. Each job receives a stop token that is
// requested when the pool shuts down; jobs that wait on the network or a child process check it
// and end early, so closing the program never waits for a slow server or a stuck converter.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace quelvo::commands {

class TaskPool {
 public:
  using Job = std::function<void(std::stop_token)>;

  explicit TaskPool(std::size_t threads);
  ~TaskPool();  // asks running jobs to stop, drops queued ones, joins every thread
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void post(Job job);

 private:
  void loop(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Job> jobs_;
  std::vector<std::jthread> threads_;  // last: started after the members they use exist
};

}  // namespace quelvo::commands
