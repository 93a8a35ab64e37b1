/*
 * Runs a message loop on a virtual clock. Posted handlers wait in events_, ordered by due time and
 * then by sequence number, and repeating timers wait in timers_; RunOneDue picks the earliest of
 * both, moves nowMs_ up to its due time and calls it. PumpPending and RunFor repeat that step up
 * to a limit. Other threads reach the loop through the mutex-guarded Inbox, whose tasks TakeInbox
 * moves into events_. Wall-clock time is nowMs_ plus an offset, so SetNow changes the date without
 * disturbing any due time.
 */
#include "platform/sim/SimEventLoop.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

namespace quellox {
namespace {

constexpr std::int64_t kMsPerDay = 24LL * 60 * 60 * 1000;

// Applies no time zone. 1970-01-02 00:00:01.500 gives 1 * 86,400,000 + 1,500 = 86,401,500.
std::int64_t ToEpochMs(const LocalTime& t) {
  using namespace std::chrono;
  const sys_days date{year{t.Year} / month{static_cast<unsigned>(t.Month)} /
                      std::chrono::day{static_cast<unsigned>(t.Day)}};
  const std::int64_t days = date.time_since_epoch().count();
  return days * kMsPerDay + ((t.Hour * 60LL + t.Minute) * 60 + t.Second) * 1000 + t.Millisecond;
}

LocalTime FromEpochMs(std::int64_t ms) {
  using namespace std::chrono;
  std::int64_t days = ms / kMsPerDay;
  std::int64_t rest = ms % kMsPerDay;
  // Division rounds toward zero, so a time before 1970 needs a borrow: -1 ms gives day 0 and rest
  // -1, which become day -1 and 86,399,999, the last millisecond of 1969.
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  LocalTime t;
  t.Year = static_cast<int>(ymd.year());
  t.Month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.Day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.Hour = static_cast<int>(rest / 3'600'000);
  t.Minute = static_cast<int>(rest / 60'000 % 60);
  t.Second = static_cast<int>(rest / 1000 % 60);
  t.Millisecond = static_cast<int>(rest % 1000);
  return t;
}

}  // namespace

// Can outlive the loop, because mailbox holders share ownership. mutex_ guards tasks_ and open_;
// after Close, posts are dropped.
class SimEventLoop::Inbox : public LoopMailbox {
 public:
  void Post(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      if (!open_) return;
      tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
  }
  std::vector<std::function<void()>> Take() {
    std::lock_guard lock(mutex_);
    // Handing the whole list out lets the tasks run later without the mutex held, so they may post
    // again.
    return std::exchange(tasks_, {});
  }
  // Waits in real time until a task is posted or milliseconds have passed; the
  // milliseconds that passed.
  std::int64_t WaitForPost(std::int64_t milliseconds) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::unique_lock lock(mutex_);
    // The predicate ends the wait at once if a task is already there, and resumes it after a
    // spurious wake-up.
    posted_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !tasks_.empty(); });
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  }
  void Close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    tasks_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<std::function<void()>> tasks_;
  bool open_ = true;
};

SimEventLoop::SimEventLoop(LocalTime start) : inbox_(std::make_shared<Inbox>()) { SetNow(start); }

SimEventLoop::~SimEventLoop() { inbox_->Close(); }

std::shared_ptr<LoopMailbox> SimEventLoop::Mailbox() { return inbox_; }

void SimEventLoop::TakeInbox() {
  for (auto& task : inbox_->Take()) Post(std::move(task));
}

void SimEventLoop::WaitForMessage(int milliseconds) {
  TakeInbox();
  // The wait ends at the earliest of the limit, the first event and the timers. With nowMs_ at
  // 100, a limit of 50 and a timer due at 120, until is 120.
  std::int64_t until = nowMs_ + (milliseconds > 0 ? milliseconds : 0);
  if (!events_.empty()) until = std::min(until, events_.begin()->first.first);
  for (const auto& [id, timer] : timers_) until = std::min(until, timer.DueMs);
  if (until <= nowMs_) return;
  // A real thread may post (someone besides the loop holds the mailbox): its answer
  // takes real time, and the clock follows it.
  if (inbox_.use_count() > 1) {
    // The real wait can overrun, so the clock is capped at until and never skips past a due event.
    nowMs_ = std::min(until, nowMs_ + inbox_->WaitForPost(until - nowMs_));
    return;
  }
  nowMs_ = until;
}

LocalTime SimEventLoop::Now() { return FromEpochMs(epochOffsetMs_ + nowMs_); }

void SimEventLoop::SetNow(const LocalTime& time) { epochOffsetMs_ = ToEpochMs(time) - nowMs_; }

void SimEventLoop::Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  if (tickUs_ <= 0) {
    nowMs_ += milliseconds;
    return;
  }
  // Rounds up to whole ticks and carries the fraction of a millisecond over. With 15,625 us ticks,
  // Sleep(5) adds 15 ms and keeps 625 us; a second one makes 16,250 us, so it adds 16 and keeps
  // 250.
  const std::int64_t ticks = (milliseconds * 1000LL + tickUs_ - 1) / tickUs_;
  subMsUs_ += ticks * tickUs_;
  nowMs_ += subMsUs_ / 1000;
  subMsUs_ %= 1000;
}

void SimEventLoop::PumpPending() {
  // nowMs_ is read afresh on each pass, so events that fall due while a handler sleeps are run
  // too.
  while (RunOneDue(nowMs_)) {
  }
}

void SimEventLoop::PostQuit(int exitCode) {
  quitRequested_ = true;
  exitCode_ = exitCode;
}

void SimEventLoop::Post(std::function<void()> handler) { PostAfter(0, std::move(handler)); }

void SimEventLoop::PostAfter(int milliseconds, std::function<void()> handler) {
  const std::int64_t due = nowMs_ + (milliseconds > 0 ? milliseconds : 0);
  // The sequence number keeps keys unique and runs handlers due at the same moment in posting
  // order.
  events_.emplace(std::pair{due, nextSequence_++}, std::make_shared<std::function<void()>>(std::move(handler)));
}

int SimEventLoop::StartTimer(int intervalMs, std::function<void()> handler) {
  const int id = nextTimerId_++;
  // An interval of 0 would leave the timer due again at the same instant, and PumpPending would
  // never finish.
  const int interval = intervalMs > 0 ? intervalMs : 1;
  timers_[id] = Timer{interval, nowMs_ + interval, std::make_shared<std::function<void()>>(std::move(handler))};
  return id;
}

void SimEventLoop::StopTimer(int id) { timers_.erase(id); }

bool SimEventLoop::TimerActive(int id) const { return timers_.contains(id); }

void SimEventLoop::RunFor(int milliseconds) {
  const std::int64_t end = nowMs_ + (milliseconds > 0 ? milliseconds : 0);
  while (RunOneDue(end)) {
  }
  // Covers the stretch after the last event. A handler that slept past end leaves the clock there;
  // it is not moved back.
  if (nowMs_ < end) nowMs_ = end;
}

bool SimEventLoop::RunOneDue(std::int64_t limitMs) {
  TakeInbox();
  auto event = events_.begin();
  const bool haveEvent = event != events_.end() && event->first.first <= limitMs;
  auto timer = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    // The strict comparison lets the lowest id win among timers due at the same moment.
    if (it->second.DueMs <= limitMs && (timer == timers_.end() || it->second.DueMs < timer->second.DueMs)) timer = it;
  }
  // Posted messages go before timer ticks due at the same moment, as on Windows.
  if (haveEvent && (timer == timers_.end() || event->first.first <= timer->second.DueMs)) {
    if (event->first.first > nowMs_) nowMs_ = event->first.first;
    // Taken out of the map before the call, since the handler may post or pump and so change
    // events_.
    Handler run = std::move(event->second);
    events_.erase(event);
    (*run)();
    return true;
  }
  if (timer == timers_.end()) return false;
  if (timer->second.DueMs > nowMs_) nowMs_ = timer->second.DueMs;
  // Set before the handler runs, so a nested pump sees the next tick, and counted from now, so
  // late ticks merge: a 10 ms timer due at 10 but served at 35 runs once and is next due at 45.
  timer->second.DueMs = nowMs_ + timer->second.IntervalMs;
  Handler run = timer->second.Run;  // the handler may stop its own timer
  (*run)();
  return true;
}

}  // namespace quellox
