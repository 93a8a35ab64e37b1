#include "app/CycleScheduler.h"

namespace quellox {

void CycleScheduler::Arm(State state, int delayMs) {
  state_ = state;
  view_.StartEarlyCheckTimer(delayMs);
}

void CycleScheduler::EventSeen() {
  // Settling: the armed cycle takes its snapshot later and sees this window too. Pushing
  // the timer back instead would let a steady stream of events hold the cycle off forever.
  if (state_ == State::Settling) return;
  if (running_ || state_ == State::Resting) {
    pending_ = true;
    return;
  }
  Arm(State::Settling, kSettleDelayMs);
}

bool CycleScheduler::TimerFired(bool blockingOn) {
  const State fired = state_;
  state_ = State::Idle;
  if (!blockingOn) {
    Stop();
    return false;
  }
  if (running_) {
    // A timer cycle pumps messages; this one follows it instead of nesting.
    pending_ = true;
    return false;
  }
  if (fired == State::Settling) return true;
  if (pending_) {
    pending_ = false;
    Arm(State::Settling, kSettleDelayMs);
  }
  return false;
}

void CycleScheduler::CycleStarting() { running_ = true; }

void CycleScheduler::CycleEnded(bool byEvent, bool blockingOn) {
  running_ = false;
  if (!blockingOn) {
    Stop();
    return;
  }
  if (byEvent) {
    // Pending events wait out the rest.
    Arm(State::Resting, kEventRestMs);
    return;
  }
  if (pending_ && state_ == State::Idle) {
    pending_ = false;
    Arm(State::Settling, kSettleDelayMs);
  }
}

void CycleScheduler::Stop() {
  if (state_ != State::Idle) view_.StopEarlyCheckTimer();
  state_ = State::Idle;
  pending_ = false;
}

}  // namespace quellox
