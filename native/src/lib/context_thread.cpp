/*
 * Runs a job on a pthread with a chosen stack size and blocks until it ends, reporting creation
 * errors and escaped exceptions through the returned ThreadRun.
 */
#include "lib/context_thread.hpp"

#include <pthread.h>

#include <cstring>

namespace quelvo_desktop_lib {

namespace {

struct ThreadJob {
  const std::function<void()>* job = nullptr;
  bool crashed = false;
};

void* thread_main(void* data) {
  auto* state = static_cast<ThreadJob*>(data);
  try {
    (*state->job)();
  } catch (...) {
    // An exception escaping a thread's start function would terminate the whole process.
    state->crashed = true;
  }
  return nullptr;
}

struct AttrGuard {
  pthread_attr_t attr{};
  AttrGuard() { pthread_attr_init(&attr); }
  ~AttrGuard() { pthread_attr_destroy(&attr); }
  AttrGuard(const AttrGuard&) = delete;
  AttrGuard& operator=(const AttrGuard&) = delete;
};

}  // namespace

ThreadRun run_on_sized_thread(const std::function<void()>& job, std::size_t stack_size, const char* name) {
  AttrGuard guard;
  if (int rc = pthread_attr_setstacksize(&guard.attr, stack_size); rc != 0)
    return ThreadRun{ThreadOutcome::CreateFailed, std::strerror(rc)};
  ThreadJob state{&job};
  pthread_t thread{};
  if (int rc = pthread_create(&thread, &guard.attr, thread_main, &state); rc != 0)
    return ThreadRun{ThreadOutcome::CreateFailed, std::strerror(rc)};
  // Linux allows names of up to 15 characters; "build-context" has 13.
  pthread_setname_np(thread, name);
  // `state` lives in this stack frame, so the join must come before `crashed` is read and before
  // the return.
  pthread_join(thread, nullptr);
  return ThreadRun{state.crashed ? ThreadOutcome::Crashed : ThreadOutcome::Finished, {}};
}

}  // namespace quelvo_desktop_lib
