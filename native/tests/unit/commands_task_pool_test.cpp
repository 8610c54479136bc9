#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "commands/task_pool.hpp"

namespace quelvo::commands {
namespace {

using namespace std::chrono_literals;

// Waits (bounded, so a fault fails instead of hanging) until `done` holds.
template <typename Done>
bool eventually(Done done) {
  for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

TEST(TaskPool, EveryJobStartsAtOnceHoweverManyAreRunning) {
  TaskPool pool;
  auto started = std::make_shared<std::atomic<int>>(0);
  auto release = std::make_shared<std::atomic<bool>>(false);
  for (int i = 0; i < 12; ++i)
    pool.post([started, release](std::stop_token stop) {
      ++*started;
      while (!*release && !stop.stop_requested()) std::this_thread::sleep_for(5ms);
    });
  EXPECT_TRUE(eventually([&] { return *started == 12; })) << "only " << *started << " of 12 started";
  *release = true;
  EXPECT_TRUE(eventually([&] { return pool.running() == 0; }));
}

TEST(TaskPool, ItsEndStopsJobsThatWatchTheTokenAndLeavesStuckOnesBehind) {
  auto watcher_ended = std::make_shared<std::atomic<bool>>(false);
  auto stuck_release = std::make_shared<std::atomic<bool>>(false);
  auto stuck_ended = std::make_shared<std::atomic<bool>>(false);
  {
    TaskPool pool(200ms);
    pool.post([watcher_ended](std::stop_token stop) {
      while (!stop.stop_requested()) std::this_thread::sleep_for(5ms);
      *watcher_ended = true;
    });
    // A job that never looks at its token (a read that does not return): the pool's end gives
    // up on it after the grace instead of waiting for it.
    pool.post([stuck_release, stuck_ended](std::stop_token) {
      while (!*stuck_release) std::this_thread::sleep_for(5ms);
      *stuck_ended = true;
    });
    ASSERT_TRUE(eventually([&] { return pool.running() == 2; }));
  }
  EXPECT_TRUE(*watcher_ended);
  EXPECT_FALSE(*stuck_ended);
  *stuck_release = true;  // it still ends cleanly later, with what it captured
  EXPECT_TRUE(eventually([&] { return stuck_ended->load(); }));
}

}  // namespace
}  // namespace quelvo::commands
