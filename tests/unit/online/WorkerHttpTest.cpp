// The worker-thread requester on real threads: answers come back through the loop's
// mailbox on the loop's thread, and a dropped request is never waited for nor heard of.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "online/WorkerHttp.h"
#include "platform/sim/SimEventLoop.h"

namespace quellox {
namespace {

using namespace std::chrono_literals;

// Answers each request with its URL once the test opens the gate, or fails as soon
// as the request is abandoned.
class GateTransport : public HttpTransport {
 public:
  HttpResult Get(const HttpRequest& request) override {
    std::unique_lock lock(mutex_);
    ++started_;
    changed_.notify_all();
    while (!open_) {
      if (request.Abandoned && request.Abandoned->load()) {
        ++abandoned_;
        changed_.notify_all();
        return std::nullopt;
      }
      changed_.wait_for(lock, 5ms);
    }
    return HttpResponse{.Status = 200, .Body = request.Url};
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits (bounded) until count() holds.
  template <typename Count>
  bool WaitFor(Count count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return count(*this); });
  }
  int started_ = 0;
  int abandoned_ = 0;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

class WorkerHttpTest : public ::testing::Test {
 protected:
  // Pumps the loop for up to limit or until done holds.
  template <typename Done>
  bool PumpUntil(Done done, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      loop.PumpPending();
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  SimEventLoop loop;
  std::shared_ptr<GateTransport> transport = std::make_shared<GateTransport>();
};

TEST_F(WorkerHttpTest, TheAnswerArrivesOnTheLoopsThreadWhenTheLoopRuns) {
  WorkerHttp http(transport, loop);
  std::optional<HttpResult> answer;
  std::thread::id answeredOn;
  http.Start(HttpRequest{.Url = "http://a/"}, [&](HttpResult result) {
    answer = std::move(result);
    answeredOn = std::this_thread::get_id();
  });
  EXPECT_TRUE(http.Running());
  ASSERT_TRUE(transport->WaitFor([](GateTransport& t) { return t.started_ == 1; }));
  transport->Open();
  ASSERT_TRUE(PumpUntil([&] { return answer.has_value(); }));
  ASSERT_TRUE(*answer);
  EXPECT_EQ((*answer)->Body, "http://a/");
  EXPECT_EQ(answeredOn, std::this_thread::get_id());
  EXPECT_FALSE(http.Running());
}

TEST_F(WorkerHttpTest, DropReturnsAtOnceAndTheWorkerStopsWithoutAnAnswer) {
  bool answered = false;
  {
    WorkerHttp http(transport, loop);
    http.Start(HttpRequest{.Url = "http://a/"}, [&](HttpResult) { answered = true; });
    ASSERT_TRUE(transport->WaitFor([](GateTransport& t) { return t.started_ == 1; }));
    http.Drop();
    EXPECT_FALSE(http.Running());
    ASSERT_TRUE(transport->WaitFor([](GateTransport& t) { return t.abandoned_ == 1; }));
    // A requester that goes away while its worker still runs waits for nothing either.
    http.Start(HttpRequest{.Url = "http://b/"}, [&](HttpResult) { answered = true; });
    ASSERT_TRUE(transport->WaitFor([](GateTransport& t) { return t.started_ == 2; }));
  }
  ASSERT_TRUE(transport->WaitFor([](GateTransport& t) { return t.abandoned_ == 2; }));
  EXPECT_FALSE(PumpUntil([&] { return answered; }, 100ms));
}

TEST_F(WorkerHttpTest, ANewRequestReplacesTheRunningOne) {
  WorkerHttp http(transport, loop);
  std::vector<std::string> answers;
  http.Start(HttpRequest{.Url = "http://first/"}, [&](HttpResult r) { answers.push_back(r ? r->Body : "-"); });
  http.Start(HttpRequest{.Url = "http://second/"}, [&](HttpResult r) { answers.push_back(r ? r->Body : "-"); });
  ASSERT_TRUE(transport->WaitFor([](GateTransport& t) { return t.started_ == 2; }));
  // The first one's worker is told to stop, so requests never pile up holding threads.
  EXPECT_TRUE(transport->WaitFor([](GateTransport& t) { return t.abandoned_ == 1; }));
  transport->Open();
  ASSERT_TRUE(PumpUntil([&] { return !answers.empty(); }));
  EXPECT_FALSE(PumpUntil([&] { return answers.size() > 1; }, 100ms));
  EXPECT_EQ(answers, std::vector<std::string>{"http://second/"});
}

}  // namespace
}  // namespace quellox
