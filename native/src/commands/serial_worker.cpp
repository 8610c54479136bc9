#include "commands/serial_worker.hpp"

#include <exception>
#include <iostream>
#include <utility>

namespace quelvo::commands {

SerialWorker::SerialWorker() : thread_([this] { loop(); }) {}

SerialWorker::~SerialWorker() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  wake_.notify_all();
  thread_.join();
  // `dropped` is destroyed here, outside the lock: a job's captures may answer on destruction.
}

void SerialWorker::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void SerialWorker::loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // A job that throws must not take the program down; its captures are released with it,
    // and a responder released unanswered still sends its rejection.
    try {
      job();
    } catch (const std::exception& error) {
      std::cerr << "quelvo-desktop: a command failed: " << error.what() << '\n';
    } catch (...) {
      std::cerr << "quelvo-desktop: a command failed\n";
    }
  }
}

}  // namespace quelvo::commands
