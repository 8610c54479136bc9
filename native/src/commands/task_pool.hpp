#pragma once
// Threads for commands that must block (file reads, digests): each job starts at once on a
// thread of its own, so no job ever waits behind others, and receives a stop token that is
// requested when the pool goes away. Jobs that wait check it and end early.
//
// The pool's end never waits long: it requests stop, gives running jobs a short grace to end,
// and leaves any job that has not ended by then to finish on its own (its thread is detached,
// and holds only what the job captured), so closing the program never hangs on a stuck read.
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace quelvo::commands {

class TaskPool {
 public:
  using Job = std::function<void(std::stop_token)>;

  explicit TaskPool(std::chrono::milliseconds stop_grace = std::chrono::seconds(1));
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Jobs must own everything they use (a detached job may outlive whoever posted it).
  void post(Job job);

  // Jobs started and not yet ended.
  std::size_t running() const;

 private:
  struct Shared;
  std::chrono::milliseconds stop_grace_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace quelvo::commands
