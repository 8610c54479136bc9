#pragma once
// A program started in a process group of its own and watched from the main loop.
//
// Its end is reported through a callback on the main loop (no thread waits for it), and the
// whole group (the program and everything it started) is killed at once: on request, and at the
// latest when the owner lets the handle go. The program also gets SIGKILL when this process dies
// without cleaning up, so a crash leaves at most its grandchildren behind.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/result.hpp"

namespace quelvo::commands {

struct ProcessEnd {
  bool exited = false;  // false: ended by a signal
  int status = 0;       // the exit status when it exited
  bool succeeded() const { return exited && status == 0; }
};

class GroupProcess {
 public:
  using OnEnd = std::function<void(ProcessEnd)>;

  // Starts `argv` (the program looked up on PATH) with standard input from /dev/null; `quiet`
  // discards its output, otherwise it shares this process's standard output and error.
  // Must be called on the main thread; `on_end` runs there, unless the handle is gone by then.
  static Result<std::unique_ptr<GroupProcess>> start(const std::vector<std::string>& argv, bool quiet, OnEnd on_end);

  struct Watch;
  GroupProcess(std::shared_ptr<Watch> watch, pid_t group) : watch_(std::move(watch)), group_(group) {}
  ~GroupProcess();  // kills the group
  GroupProcess(const GroupProcess&) = delete;
  GroupProcess& operator=(const GroupProcess&) = delete;

  void kill_group();
  pid_t group() const { return group_; }

 private:
  std::shared_ptr<Watch> watch_;
  pid_t group_;
};

// True while a process of the group exists that has not ended (zombies count as ended).
bool group_has_live_processes(pid_t group);

// Waits, up to `limit`, until no process of the group is alive; true when none is.
bool wait_for_group_end(pid_t group, std::chrono::milliseconds limit);

}  // namespace quelvo::commands
