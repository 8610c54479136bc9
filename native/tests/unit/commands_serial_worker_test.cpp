/*
 * Posts jobs, two of which throw, and checks that the others still ran in posting order; waiting
 * on the promise guarantees that both pushes have happened before the vector is read.
 */
#include "commands/serial_worker.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using quelvo::commands::SerialWorker;

TEST(SerialWorker, RunsJobsInOrderAndSurvivesAThrowingJob) {
  std::vector<std::string> ran;
  std::promise<void> finished;
  {
    SerialWorker worker;
    worker.post([&] { ran.push_back("first"); });
    worker.post([] { throw std::runtime_error("broken body"); });
    worker.post([] { throw 42; });
    worker.post([&] {
      ran.push_back("after");
      finished.set_value();
    });
    finished.get_future().wait();
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "after"}));
}

}  // namespace
