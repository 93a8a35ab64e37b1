// When window events bring a check cycle forward. The check timer goes on as before;
// events only add cycles, each after the settle delay, and no more of them than a budget
// allows: a few at once, then one per refill interval.
#pragma once

#include <cstdint>

namespace quellox {

// A new window usually sets its caption right after it is created: wait that long. It is
// also the shortest timer Windows gives (USER_TIMER_MINIMUM); a shorter value waits as long.
inline constexpr int kSettleDelayMs = 10;
// Ad programs show two or three windows in a row, and each may take two cycles (one for its
// creation, one for a show or rename that comes after it): that many event cycles may run
// back to back, each as soon as its pop-up has settled, also for a burst that follows another.
inline constexpr int kEventBurstCycles = 6;
// After the burst, one more event cycle per this long: a storm of events costs at most ten
// cycles a second after the burst, and never a cycle per event.
inline constexpr int kEventRefillMs = 100;

// What to do with the early-check timer (a one-shot timer that the caller owns).
struct CycleAction {
  enum class Kind {
    None,    // leave the timer as it is
    RunNow,  // run an event cycle now
    Arm,     // (re)start the timer for DelayMs
    Disarm,  // stop the timer
  };
  Kind What = Kind::None;
  int DelayMs = 0;
  friend bool operator==(const CycleAction&, const CycleAction&) = default;
};

// Plain scheduling: every call takes the time (milliseconds on a clock that only moves
// forward) and says what to do; nothing here touches a timer.
class CycleScheduler {
 public:
  // A window was created, shown or renamed (blocking is on).
  CycleAction EventSeen(std::int64_t nowMs);
  // The early-check timer fired. RunNow spends one cycle of the budget. blockingOn false
  // drops everything that was waiting.
  CycleAction TimerFired(std::int64_t nowMs, bool blockingOn);
  // Around every cycle, whatever started it: the tick's cycles pump messages too.
  void CycleStarting();
  CycleAction CycleEnded(std::int64_t nowMs, bool blockingOn);
  // Blocking went off or the window closes: nothing waits any more.
  CycleAction Stop();

 private:
  enum class State {
    Idle,
    Settling,  // the timer runs until a cycle whose budget is there
    Waiting,   // the timer runs until the budget has a cycle again
  };
  // Events want a cycle and none is armed or running.
  CycleAction Schedule(std::int64_t nowMs);
  // The budget in milliseconds of refill, up to the whole burst; a cycle costs kEventRefillMs.
  std::int64_t CreditMs(std::int64_t nowMs) const;

  State state_ = State::Idle;
  bool running_ = false;
  // Events that the running cycle's snapshot or the wait may have missed: one follow-up.
  bool pending_ = false;
  std::int64_t lastEventMs_ = 0;
  // The budget as of creditAtMs_; the first events find it full.
  std::int64_t creditMs_ = std::int64_t{kEventBurstCycles} * kEventRefillMs;
  std::int64_t creditAtMs_ = 0;
};

}  // namespace quellox
