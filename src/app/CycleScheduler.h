// When window events bring a check cycle forward. The check timer goes on as before;
// events only add cycles, and never more often than the settle delay and the rest allow.
#pragma once

#include "ports/MainView.h"

namespace quellox {

// A new window usually sets its caption right after it is created: wait that long. It is
// also the shortest timer Windows gives (USER_TIMER_MINIMUM); a shorter value waits as long.
inline constexpr int kSettleDelayMs = 10;
// After a cycle that events started, the next one waits at least this long, so a storm of
// events costs at most one cycle per rest and never a cycle per event.
inline constexpr int kEventRestMs = 100;

class CycleScheduler {
 public:
  // Arms and stops the view's early-check timer.
  explicit CycleScheduler(MainView& view) : view_(view) {}

  // A window was created, shown or renamed (blocking is on).
  void EventSeen();
  // The early-check timer fired; true when a cycle is to run now. blockingOn false drops
  // everything that was waiting.
  bool TimerFired(bool blockingOn);
  // Around every cycle, whatever started it; byEvent when TimerFired started it.
  void CycleStarting();
  void CycleEnded(bool byEvent, bool blockingOn);
  // Blocking went off or the window closes: nothing waits any more.
  void Stop();

 private:
  enum class State { Idle, Settling, Resting };
  void Arm(State state, int delayMs);

  MainView& view_;
  State state_ = State::Idle;
  bool running_ = false;
  // Events that the running cycle's snapshot or the rest may have missed: one follow-up.
  bool pending_ = false;
};

}  // namespace quellox
