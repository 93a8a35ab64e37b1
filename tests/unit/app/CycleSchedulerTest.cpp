// The event cycles' budget and settle delay, as plain scheduling: (state, event, now) -> action.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/CycleScheduler.h"

namespace quellox::testing {
namespace {

enum class Call { Event, Fire, FireOff, Start, End, EndOff, Stop };

struct Step {
  Call What;
  std::int64_t AtMs = 0;
};

CycleAction Do(CycleScheduler& scheduler, const Step& step) {
  switch (step.What) {
    case Call::Event:
      return scheduler.EventSeen(step.AtMs);
    case Call::Fire:
      return scheduler.TimerFired(step.AtMs, true);
    case Call::FireOff:
      return scheduler.TimerFired(step.AtMs, false);
    case Call::Start:
      scheduler.CycleStarting();
      return {};
    case Call::End:
      return scheduler.CycleEnded(step.AtMs, true);
    case Call::EndOff:
      return scheduler.CycleEnded(step.AtMs, false);
    case Call::Stop:
      return scheduler.Stop();
  }
  return {};
}

constexpr CycleAction kNone{};
constexpr CycleAction kRun{CycleAction::Kind::RunNow};
constexpr CycleAction kDisarm{CycleAction::Kind::Disarm};
constexpr CycleAction Arm(int delayMs) { return {CycleAction::Kind::Arm, delayMs}; }

// One event cycle from its first event at atMs: settle, run for 2 ms.
std::vector<Step> EventCycle(std::int64_t atMs) {
  return {
      {Call::Event, atMs}, {Call::Fire, atMs + kSettleDelayMs}, {Call::Start}, {Call::End, atMs + kSettleDelayMs + 2}};
}

// kEventBurstCycles event cycles 15 ms apart from atMs: the whole budget spent.
std::vector<Step> WholeBurst(std::int64_t atMs) {
  std::vector<Step> all;
  for (int i = 0; i < kEventBurstCycles; ++i) {
    const std::vector<Step> cycle = EventCycle(atMs + 15 * i);
    all.insert(all.end(), cycle.begin(), cycle.end());
  }
  return all;
}

std::vector<Step> WithoutLast(std::vector<Step> steps, std::size_t count) {
  steps.resize(steps.size() - count);
  return steps;
}

std::vector<Step> Join(std::vector<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct ScheduleCase {
  const char* Name;
  std::vector<Step> Before;  // brings the scheduler into the state
  Step Then;
  CycleAction Expected;
};

class CycleScheduleTable : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(CycleScheduleTable, DoesWhatTheStateAndTheTimeCallFor) {
  const ScheduleCase& c = GetParam();
  CycleScheduler scheduler;
  for (const Step& step : c.Before) Do(scheduler, step);
  EXPECT_EQ(Do(scheduler, c.Then), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CycleScheduleTable,
    ::testing::Values(
        ScheduleCase{"FirstEventWaitsTheSettleDelay", {}, {Call::Event, 1000}, Arm(kSettleDelayMs)},
        // A pop-up's own events (its input-method window, its show, its rename) join its cycle,
        // and do not push it back.
        ScheduleCase{"EventsWhileSettlingJoinTheCycle", {{Call::Event, 1000}}, {Call::Event, 1009}, kNone},
        ScheduleCase{"SettledCycleRuns", {{Call::Event, 1000}, {Call::Event, 1009}}, {Call::Fire, 1010}, kRun},
        ScheduleCase{
            "SecondPopupRightAfterACycleSettlesOnly", EventCycle(1000), {Call::Event, 1013}, Arm(kSettleDelayMs)},
        ScheduleCase{"ThirdPopupOfABurstRunsAtOnce",
                     Join({EventCycle(1000), EventCycle(1015), {{Call::Event, 1030}}}),
                     {Call::Fire, 1040},
                     kRun},
        // The burst spent the budget: 600 ms full, 100 per cycle, 100 per 100 ms back; the last
        // cycle ran at 1085 with 75 left after it.
        ScheduleCase{"OneMoreThanTheBurstWaitsForTheBudget", WholeBurst(1000), {Call::Event, 1090}, Arm(100 - 80)},
        ScheduleCase{"BudgetBackRunsAWindowThatHasSettled",
                     Join({WholeBurst(1000), {{Call::Event, 1090}}}),
                     {Call::Fire, 1110},
                     kRun},
        ScheduleCase{"BudgetBackWaitsOutTheSettleOfANewWindow",
                     Join({WholeBurst(1000), {{Call::Event, 1090}}, {{Call::Event, 1106}}}),
                     {Call::Fire, 1110},
                     Arm(kSettleDelayMs - 4)},
        ScheduleCase{"EarlyTimerWaitsForTheRestOfTheBudget",
                     Join({WholeBurst(1000), {{Call::Event, 1090}}}),
                     {Call::Fire, 1100},
                     Arm(10)},
        ScheduleCase{"IdleRefillsTheWholeBurstOnly",
                     Join({WholeBurst(1000), WholeBurst(9000)}),
                     {Call::Event, 9090},
                     Arm(100 - 80)},
        ScheduleCase{"EventInsideARunningCycleWaitsForItsEnd",
                     {{Call::Event, 1000}, {Call::Fire, 1010}, {Call::Start}},
                     {Call::Event, 1015},
                     kNone},
        ScheduleCase{"FollowUpSettlesWhatIsLeftOfTheDelay",
                     {{Call::Event, 1000}, {Call::Fire, 1010}, {Call::Start}, {Call::Event, 1015}},
                     {Call::End, 1020},
                     Arm(5)},
        ScheduleCase{"SettledFollowUpRunsAtTheShortestTimer",
                     {{Call::Event, 1000}, {Call::Fire, 1010}, {Call::Start}, {Call::Event, 1015}},
                     {Call::End, 1060},
                     Arm(1)},
        ScheduleCase{"EndWithoutEventsArmsNothing", EventCycle(1000), {Call::End, 1020}, kNone},
        // A tick's cycle pumps messages: the settle timer firing inside it waits for its end.
        ScheduleCase{
            "TimerInsideATickCycleDoesNotNest", {{Call::Event, 1000}, {Call::Start}}, {Call::Fire, 1010}, kNone},
        ScheduleCase{"TickCycleEndRunsTheEventsFollowUp",
                     {{Call::Event, 1000}, {Call::Start}, {Call::Fire, 1010}},
                     {Call::End, 1030},
                     Arm(1)},
        // The last cycle of a whole burst after two ticks: no budget went to the ticks.
        ScheduleCase{"TickCyclesSpendNoBudget",
                     Join({{{Call::Start}, {Call::End, 1390}, {Call::Start}, {Call::End, 1395}},
                           WithoutLast(WholeBurst(1400), 3)}),
                     {Call::Fire, 1400 + 15 * (kEventBurstCycles - 1) + kSettleDelayMs},
                     kRun},
        ScheduleCase{"StopDisarmsAnArmedTimer", {{Call::Event, 1000}}, {Call::Stop, 1005}, kDisarm},
        ScheduleCase{"StopWhenNothingIsArmed", {}, {Call::Stop, 1005}, kNone},
        ScheduleCase{"BlockingOffDropsTheCycle", {{Call::Event, 1000}}, {Call::FireOff, 1010}, kNone},
        ScheduleCase{"BlockingOffDropsTheFollowUp",
                     {{Call::Event, 1000}, {Call::Fire, 1010}, {Call::Start}, {Call::Event, 1015}},
                     {Call::EndOff, 1020},
                     kNone},
        ScheduleCase{
            "NothingFollowsAFollowUpDroppedByBlockingOff",
            {{Call::Event, 1000}, {Call::Fire, 1010}, {Call::Start}, {Call::Event, 1015}, {Call::EndOff, 1020}},
            {Call::Fire, 1030},
            kNone}),
    [](const auto& info) { return std::string(info.param.Name); });

// The promise in numbers, written out rather than read from the constants: six pop-ups in a
// row each get their cycle 10 ms after they appear; from the seventh on, one cycle per
// 100 ms. Each pop-up appears as the cycle before it ends, and a cycle takes 1 ms.
TEST(CycleSchedulerTest, SixPopUpsInARowGetTheirCyclesAtOnceThenOneEveryHundredMs) {
  CycleScheduler scheduler;
  std::vector<std::int64_t> cycles;
  std::int64_t now = 1000;
  for (int popUp = 0; popUp < 9; ++popUp) {
    CycleAction action = scheduler.EventSeen(now);
    while (action.What == CycleAction::Kind::Arm) {
      now += action.DelayMs;
      action = scheduler.TimerFired(now, true);
    }
    ASSERT_EQ(action.What, CycleAction::Kind::RunNow) << "pop-up " << popUp;
    cycles.push_back(now);
    scheduler.CycleStarting();
    now += 1;
    ASSERT_EQ(scheduler.CycleEnded(now, true), CycleAction{});
  }
  EXPECT_EQ(cycles, (std::vector<std::int64_t>{1010, 1021, 1032, 1043, 1054, 1065, 1110, 1210, 1310}));
}

// Driving the scheduler as the program does, with a timer that fires when asked: a flood
// of events for a second gives the burst and one cycle per refill, not one per event, and
// the flood never holds the cycles off.
TEST(CycleSchedulerTest, AFloodOfAThousandEventsInASecondGivesABoundedNumberOfCycles) {
  for (const int stepMs : {1, 3, 7}) {
    SCOPED_TRACE(stepMs);
    CycleScheduler scheduler;
    std::int64_t dueMs = -1;
    std::vector<std::int64_t> cycles;
    const auto apply = [&](const CycleAction& action, std::int64_t nowMs) {
      if (action.What == CycleAction::Kind::Arm) dueMs = nowMs + action.DelayMs;
      if (action.What == CycleAction::Kind::Disarm) dueMs = -1;
      if (action.What != CycleAction::Kind::RunNow) return;
      cycles.push_back(nowMs);
      scheduler.CycleStarting();
      const CycleAction after = scheduler.CycleEnded(nowMs + 2, true);
      if (after.What == CycleAction::Kind::Arm) dueMs = nowMs + 2 + after.DelayMs;
    };
    constexpr int kEvents = 1000;
    const std::int64_t endMs = 1000 + std::int64_t{kEvents} * stepMs;
    for (std::int64_t now = 1000; now < endMs + 500; ++now) {
      if (now == dueMs) {
        dueMs = -1;
        apply(scheduler.TimerFired(now, true), now);
      }
      if (now < endMs && (now - 1000) % stepMs == 0) apply(scheduler.EventSeen(now), now);
    }
    // A burst of 6, then one per 100 ms.
    const auto floodMs = static_cast<std::size_t>(endMs - 1000);
    EXPECT_LE(cycles.size(), 6 + floodMs / 100 + 1);
    EXPECT_GE(cycles.size(), floodMs / 100) << "the flood held the cycles off";
    for (std::size_t i = 6; i < cycles.size(); ++i) {
      EXPECT_GE(cycles[i] - cycles[i - 6], 100) << "cycle " << i;
    }
    EXPECT_EQ(dueMs, -1) << "something still waits after the flood";
  }
}

}  // namespace
}  // namespace quellox::testing
