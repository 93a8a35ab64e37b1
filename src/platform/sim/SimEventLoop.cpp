#include "platform/sim/SimEventLoop.h"

#include <chrono>

namespace quellox {
namespace {

constexpr std::int64_t kMsPerDay = 24LL * 60 * 60 * 1000;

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

SimEventLoop::SimEventLoop(LocalTime start) { SetNow(start); }

LocalTime SimEventLoop::Now() { return FromEpochMs(epochOffsetMs_ + nowMs_); }

void SimEventLoop::SetNow(const LocalTime& time) { epochOffsetMs_ = ToEpochMs(time) - nowMs_; }

void SimEventLoop::Sleep(int milliseconds) {
  if (milliseconds > 0) nowMs_ += milliseconds;
}

void SimEventLoop::PumpPending() {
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
  events_.emplace(std::pair{due, nextSequence_++}, std::make_shared<std::function<void()>>(std::move(handler)));
}

int SimEventLoop::StartTimer(int intervalMs, std::function<void()> handler) {
  const int id = nextTimerId_++;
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
  if (nowMs_ < end) nowMs_ = end;
}

bool SimEventLoop::RunOneDue(std::int64_t limitMs) {
  auto event = events_.begin();
  const bool haveEvent = event != events_.end() && event->first.first <= limitMs;
  auto timer = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.DueMs <= limitMs && (timer == timers_.end() || it->second.DueMs < timer->second.DueMs)) timer = it;
  }
  // Posted messages go before timer ticks due at the same moment, as on Windows.
  if (haveEvent && (timer == timers_.end() || event->first.first <= timer->second.DueMs)) {
    if (event->first.first > nowMs_) nowMs_ = event->first.first;
    Handler run = std::move(event->second);
    events_.erase(event);
    (*run)();
    return true;
  }
  if (timer == timers_.end()) return false;
  if (timer->second.DueMs > nowMs_) nowMs_ = timer->second.DueMs;
  timer->second.DueMs = nowMs_ + timer->second.IntervalMs;
  Handler run = timer->second.Run;  // the handler may stop its own timer
  (*run)();
  return true;
}

}  // namespace quellox
