/*
 * Runs jobs on detached threads and keeps their bookkeeping in a Shared record that the pool and
 * the threads own together. post counts a job before its thread starts, and the thread takes it
 * off the count and signals once the job's captures are gone. The destructor requests stop, then
 * waits on that count for at most the grace period.
 */
#include "commands/task_pool.hpp"

#include <condition_variable>
#include <exception>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>

namespace quelvo::commands {

struct TaskPool::Shared {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = 0;
  std::stop_source stop;
};

TaskPool::TaskPool(std::chrono::milliseconds stop_grace)
    : stop_grace_(stop_grace), shared_(std::make_shared<Shared>()) {}

TaskPool::~TaskPool() {
  shared_->stop.request_stop();
  std::unique_lock lock(shared_->mutex);
  shared_->ended.wait_for(lock, stop_grace_, [this] { return shared_->running == 0; });
}

void TaskPool::post(Job job) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stop.stop_requested()) return;  // the job's captures go here, answering what they hold
    ++shared_->running;
  }
  // The copied shared pointer keeps the mutex, count and stop source alive for a job that outlasts
  // the pool.
  std::thread([shared = shared_, job = std::move(job)]() mutable {
    try {
      job(shared->stop.get_token());
    } catch (const std::exception& error) {
      std::cerr << "quelvo-desktop: a command failed: " << error.what() << '\n';
    } catch (...) {
      std::cerr << "quelvo-desktop: a command failed\n";
    }
    job = nullptr;  // its captures go before the job counts as ended
    std::lock_guard lock(shared->mutex);
    --shared->running;
    shared->ended.notify_all();
  }).detach();
}

std::size_t TaskPool::running() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->running;
}

}  // namespace quelvo::commands
