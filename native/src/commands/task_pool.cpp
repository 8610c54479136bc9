#include "commands/task_pool.hpp"

#include <utility>

namespace quelvo::commands {

TaskPool::TaskPool(std::size_t threads) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i)
    threads_.emplace_back([this](std::stop_token stop) { loop(stop); });
}

TaskPool::~TaskPool() {
  for (auto& thread : threads_) thread.request_stop();
  {
    std::lock_guard lock(mutex_);
    jobs_.clear();
  }
  wake_.notify_all();
  threads_.clear();  // joins
}

void TaskPool::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void TaskPool::loop(std::stop_token stop) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait(lock, stop, [this] { return !jobs_.empty(); })) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job(stop);
  }
}

}  // namespace quelvo::commands
