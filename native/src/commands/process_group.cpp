/*
 * Starts programs as leaders of their own process groups and reports their end through GLib's
 * asynchronous wait. The handle owns the shared watch while the pending wait holds a weak
 * reference, so dropping the handle kills the group and silences the callback. The functions at
 * the end look groups up in /proc, which lets a caller find out when killed processes are really
 * gone.
 */
#include "commands/process_group.hpp"

#include <dirent.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <thread>

#include "framework/gobject_ptr.hpp"

namespace quelvo::commands {

using framework::adopt;
using framework::GErrorPtr;
using framework::GObjectPtr;

// Keeps the child, the means to cancel its wait and the callback together, so that the callback
// can be disarmed from the handle.
struct GroupProcess::Watch {
  GObjectPtr<GSubprocess> child;
  GObjectPtr<GCancellable> cancel{g_cancellable_new()};
  OnEnd on_end;
};

namespace {

// The parent's id is taken before the fork, so the child can notice that its parent has changed.
struct SetupData {
  pid_t parent;
};

// Runs in the child between fork and exec: a group of its own, and death with its parent.
void child_setup(gpointer data) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The death signal is not sent for a parent that died before prctl ran; a different parent id
  // reveals that case, and the child quits.
  if (getppid() != static_cast<const SetupData*>(data)->parent) _exit(127);
}

void free_setup(gpointer data) { std::default_delete<SetupData>()(static_cast<SetupData*>(data)); }

}  // namespace

Result<std::unique_ptr<GroupProcess>> GroupProcess::start(const std::vector<std::string>& argv, bool quiet,
                                                          OnEnd on_end) {
  std::vector<const char*> args;
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);

  GObjectPtr<GSubprocessLauncher> launcher(adopt(g_subprocess_launcher_new(
      quiet ? GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)
            : G_SUBPROCESS_FLAGS_NONE)));
  g_subprocess_launcher_set_stdin_file_path(launcher.get(), "/dev/null");
  auto setup = std::make_unique<SetupData>(SetupData{getpid()});
  // The launcher now owns the setup data and frees it through free_setup.
  g_subprocess_launcher_set_child_setup(launcher.get(), child_setup, setup.release(), free_setup);

  GError* raw_error = nullptr;
  GObjectPtr<GSubprocess> child(adopt(g_subprocess_launcher_spawnv(launcher.get(), args.data(), &raw_error)));
  if (!child) {
    GErrorPtr error(raw_error);
    return Error{error ? error->message : "the program could not be started"};
  }
  // No identifier: the program has already ended and been reaped (its end is still reported).
  const char* identifier = g_subprocess_get_identifier(child.get());
  // With 0 as the group, killing does nothing and the group counts as ended.
  const pid_t pid = identifier ? static_cast<pid_t>(std::atoi(identifier)) : 0;
  // The child may not have reached its own setpgid yet; doing it from here too closes the race.
  if (pid > 0) setpgid(pid, pid);

  auto watch = std::make_shared<Watch>();
  watch->child = std::move(child);
  watch->on_end = std::move(on_end);
  auto ref = std::make_unique<std::weak_ptr<Watch>>(watch);
  g_subprocess_wait_async(
      watch->child.get(), watch->cancel.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes the reference back on every path, including a cancelled wait.
        std::unique_ptr<std::weak_ptr<Watch>> ref(static_cast<std::weak_ptr<Watch>*>(data));
        GError* raw = nullptr;
        const bool waited = g_subprocess_wait_finish(G_SUBPROCESS(source), result, &raw);
        GErrorPtr error(raw);
        auto alive = ref->lock();
        if (!waited || !alive || !alive->on_end) return;
        ProcessEnd end;
        end.exited = g_subprocess_get_if_exited(alive->child.get());
        // GLib allows asking for the exit status only after a normal exit.
        end.status = end.exited ? g_subprocess_get_exit_status(alive->child.get()) : 0;
        // The callback may destroy the handle, whose destructor clears on_end; moving it out first
        // keeps the running function alive.
        auto on_end = std::move(alive->on_end);
        alive->on_end = nullptr;
        on_end(end);
      },
      ref.release());
  return std::make_unique<GroupProcess>(std::move(watch), pid);
}

GroupProcess::~GroupProcess() {
  // Disarming before cancelling ensures that the cancelled wait has nothing left to call.
  kill_group();
  watch_->on_end = nullptr;
  g_cancellable_cancel(watch_->cancel.get());
}

void GroupProcess::kill_group() {
  // A negative id addresses the whole group; the check matters because kill with 0 would hit this
  // process's own group.
  if (group_ > 0) ::kill(-group_, SIGKILL);
}

bool group_has_live_processes(pid_t group) {
  if (group <= 0) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
  // Without /proc, signal 0 tests for the group without sending anything, though zombies then
  // count as alive.
  if (!proc) return ::kill(-group, 0) == 0;
  while (const dirent* entry = readdir(proc.get())) {
    const std::string_view name(entry->d_name);
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    std::ifstream stat("/proc/" + std::string(name) + "/stat");
    std::string line;
    // The process may have ended since the folder was listed.
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid pgrp …; the command name may hold spaces and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3) continue;
    if (pgrp == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

bool wait_for_group_end(pid_t group, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Blocks the calling thread, looking every 5 ms. The group is checked before the deadline, so a
  // limit of 0 still gives one true answer.
  while (group_has_live_processes(group)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace quelvo::commands
