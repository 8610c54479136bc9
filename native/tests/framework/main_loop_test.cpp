#include "framework/main_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quelvo::framework {
namespace {

// Jobs posted faster than they run keep their order and never overlap, and a job that throws
// neither stops the queue nor leaves it thinking a worker still runs it (the posts after the
// queue ran dry must start a worker again).
TEST(SerialBackground, RunsJobsOneAtATimeInOrderPastOnesThatThrow) {
  SerialBackground queue;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> ran;
  int running = 0;
  int most_at_once = 0;
  auto job = [&](int n) {
    return [&, n] {
      {
        std::lock_guard lock(mutex);
        most_at_once = std::max(most_at_once, ++running);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      std::lock_guard lock(mutex);
      --running;
      ran.push_back(n);
      changed.notify_all();
      if (n % 10 == 3) throw std::runtime_error("job failed");
    };
  };
  auto wait_for = [&](std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return ran.size() >= count; });
  };
  for (int n = 0; n < 50; ++n) queue.post(job(n));
  ASSERT_TRUE(wait_for(50));
  for (int n = 50; n < 60; ++n) {
    queue.post(job(n));
    ASSERT_TRUE(wait_for(static_cast<std::size_t>(n) + 1));  // each on an idle queue
  }
  std::lock_guard lock(mutex);
  std::vector<int> expected(60);
  for (int n = 0; n < 60; ++n) expected[n] = n;
  EXPECT_EQ(ran, expected);
  EXPECT_EQ(most_at_once, 1);
}

}  // namespace
}  // namespace quelvo::framework
