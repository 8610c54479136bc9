#pragma once
// Runs a job on a fresh thread with an 8 MiB stack and waits for it.
#include <cstddef>
#include <functional>
#include <string>

#include "framework/result.hpp"

namespace quelvo_desktop_lib {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;  // 8,388,608 bytes

enum class ThreadOutcome { Finished, CreateFailed, Crashed };

struct ThreadRun {
  ThreadOutcome outcome = ThreadOutcome::Finished;
  std::string error;  // the system's error text when the thread could not be created
};

// `job` runs on the new thread; an exception leaving it counts as Crashed.
ThreadRun run_on_sized_thread(const std::function<void()>& job, std::size_t stack_size, const char* name);

}  // namespace quelvo_desktop_lib
