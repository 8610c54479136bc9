/*
 * Checks that a request gets exactly one reply, whether it is answered several times, dropped,
 * moved or answered from several threads. Recorder collects the replies, and the responders live
 * in inner scopes so that a reply sent on destruction is already counted when the checks run.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/ipc.hpp"

using quelvo::ipc::Reply;
using quelvo::ipc::Responder;

namespace {

// The responders it hands out point back to this object, so it must outlive them and stay where it
// is.
struct Recorder {
  std::vector<Reply> replies;
  Responder responder() {
    return Responder([this](Reply r) { replies.push_back(std::move(r)); });
  }
};

}  // namespace

TEST(Responder, AnswersExactlyOnceWhateverTheCallerDoes) {
  Recorder rec;
  {
    auto r = rec.responder();
    r.resolve({{"a", 1}});
    r.reject("late");
    r.resolve(2);
  }
  ASSERT_EQ(rec.replies.size(), 1u);
  EXPECT_TRUE(rec.replies[0].ok);
  EXPECT_EQ(rec.replies[0].value.dump(), R"({"a":1})");
}

TEST(Responder, DroppedUnansweredRejectsSoThePagePromiseSettles) {
  Recorder rec;
  { auto r = rec.responder(); }
  ASSERT_EQ(rec.replies.size(), 1u);
  EXPECT_FALSE(rec.replies[0].ok);
  EXPECT_EQ(rec.replies[0].value, quelvo::ipc::kNoAnswerText);
}

TEST(Responder, MovedResponderAnswersOnceFromItsNewOwner) {
  Recorder rec;
  {
    auto first = rec.responder();
    Responder second = std::move(first);
    second.reject("no");
    Responder third = rec.responder();
    // Replies arrive in the order "no", then the rejection of third's request. Third now holds an
    // already answered responder, so its destruction adds nothing and the total stays two.
    third = std::move(second);  // third's own request is rejected as unanswered
  }
  ASSERT_EQ(rec.replies.size(), 2u);
  EXPECT_EQ(rec.replies[0].value, "no");
  EXPECT_EQ(rec.replies[1].value, quelvo::ipc::kNoAnswerText);
}

TEST(Responder, RacingAnswersFromThreadsProduceOneReply) {
  std::atomic<int> count{0};
  Responder r([&](Reply) { ++count; });
  std::vector<std::thread> threads;
  // Odd numbers resolve and even ones reject, so both kinds of answer compete for the one reply.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&r, i] { i % 2 ? r.resolve(i) : r.reject("x"); });
  // Joining first keeps r alive while threads use it and makes the count final before it is read.
  for (auto& t : threads) t.join();
  EXPECT_EQ(count.load(), 1);
}
