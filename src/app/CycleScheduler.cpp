#include "app/CycleScheduler.h"

#include <algorithm>

namespace quellox {
namespace {

constexpr std::int64_t kFullCreditMs = std::int64_t{kEventBurstCycles} * kEventRefillMs;

CycleAction Arm(std::int64_t delayMs) {
  return {CycleAction::Kind::Arm, static_cast<int>(std::clamp<std::int64_t>(delayMs, 1, kFullCreditMs))};
}

}  // namespace

std::int64_t CycleScheduler::CreditMs(std::int64_t nowMs) const {
  return std::min(kFullCreditMs, creditMs_ + std::max<std::int64_t>(0, nowMs - creditAtMs_));
}

CycleAction CycleScheduler::Schedule(std::int64_t nowMs) {
  const std::int64_t credit = CreditMs(nowMs);
  if (credit < kEventRefillMs) {
    state_ = State::Waiting;
    return Arm(kEventRefillMs - credit);
  }
  // A window named by events that came in while the last cycle ran has had part of its
  // settle time already.
  state_ = State::Settling;
  return Arm(kSettleDelayMs - (nowMs - lastEventMs_));
}

CycleAction CycleScheduler::EventSeen(std::int64_t nowMs) {
  lastEventMs_ = nowMs;
  // Armed: that cycle takes its snapshot later and sees this window too. Pushing the
  // timer back instead would let a steady stream of events hold the cycle off forever.
  if (state_ != State::Idle) return {};
  if (running_) {
    pending_ = true;
    return {};
  }
  return Schedule(nowMs);
}

CycleAction CycleScheduler::TimerFired(std::int64_t nowMs, bool blockingOn) {
  const State fired = state_;
  state_ = State::Idle;
  if (!blockingOn) return Stop();
  if (running_) {
    // A tick's cycle pumps messages; this one follows it instead of nesting.
    pending_ = true;
    return {};
  }
  if (fired == State::Idle) {
    if (!pending_) return {};
    pending_ = false;
    return Schedule(nowMs);
  }
  // The budget came back while a new window may still be setting its caption.
  if (fired == State::Waiting && nowMs - lastEventMs_ < kSettleDelayMs) {
    state_ = State::Settling;
    return Arm(kSettleDelayMs - (nowMs - lastEventMs_));
  }
  const std::int64_t credit = CreditMs(nowMs);
  if (credit < kEventRefillMs) {
    // A timer that fired a little early.
    state_ = State::Waiting;
    return Arm(kEventRefillMs - credit);
  }
  creditMs_ = credit - kEventRefillMs;
  creditAtMs_ = nowMs;
  return {CycleAction::Kind::RunNow};
}

void CycleScheduler::CycleStarting() { running_ = true; }

CycleAction CycleScheduler::CycleEnded(std::int64_t nowMs, bool blockingOn) {
  running_ = false;
  if (!blockingOn) return Stop();
  if (pending_ && state_ == State::Idle) {
    pending_ = false;
    return Schedule(nowMs);
  }
  return {};
}

CycleAction CycleScheduler::Stop() {
  const bool armed = state_ != State::Idle;
  state_ = State::Idle;
  pending_ = false;
  return armed ? CycleAction{CycleAction::Kind::Disarm} : CycleAction{};
}

}  // namespace quellox
