// The back-off after a failed action, as plain time: (failures so far, window, process, now)
// -> what the cycle may do. The numbers are the promised ones: 2 s after the first
// failure, twice that after each retry that fails too, never more than a minute.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FailedActions.h"

namespace quellox::testing {
namespace {

using Allowed = FailedActions::Allowed;
using Failure = FailedActions::Failure;

constexpr WindowHandle kAd = 0x100;
constexpr WindowHandle kOtherAd = 0x200;  // another window of the same program
constexpr ProcessId kProgram = 40;
constexpr ProcessId kOtherProgram = 41;

struct Fail {
  std::int64_t AtMs;
  Failure Kind;
  WindowHandle Window = kAd;
};

struct Ask {
  std::int64_t AtMs;
  Allowed Expected;
  WindowHandle Window = kAd;
  ProcessId Process = kProgram;
};

struct BackOffCase {
  const char* Name;
  std::vector<Fail> Failures;
  std::vector<Ask> Asks;  // each after every failure before its time
};

class BackOffTable : public ::testing::TestWithParam<BackOffCase> {};

TEST_P(BackOffTable, HoldsBackForTheRightTime) {
  const BackOffCase& c = GetParam();
  FailedActions failed;
  std::size_t next = 0;
  for (const Ask& ask : c.Asks) {
    for (; next < c.Failures.size() && c.Failures[next].AtMs < ask.AtMs; ++next) {
      const Fail& f = c.Failures[next];
      failed.Failed(f.Window, kProgram, f.Kind, f.AtMs);
    }
    EXPECT_EQ(failed.Check(ask.Window, ask.Process, ask.AtMs), ask.Expected) << "at " << ask.AtMs;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackOffTable,
    ::testing::Values(BackOffCase{"NothingFailedAllowsEverything", {}, {{0, Allowed::Everything}}},
                      // The retry instant itself is free: 2000 ms after a failure at 1000 is 3000.
                      BackOffCase{"TimeOutHoldsBackTwoSecondsExactly",
                                  {{1000, Failure::TimedOut}},
                                  {{1001, Allowed::Nothing}, {2999, Allowed::Nothing}, {3000, Allowed::Everything}}},
                      BackOffCase{"ClickLeavesCloseRequestsForTwoSeconds",
                                  {{1000, Failure::Click}},
                                  {{2999, Allowed::NoClick}, {3000, Allowed::Everything}}},
                      // A failure at the very instant the back-off runs out is the retry's: it doubles.
                      BackOffCase{"RetryFailingAtItsInstantDoubles",
                                  {{0, Failure::TimedOut}, {2000, Failure::TimedOut}},
                                  {{5999, Allowed::Nothing}, {6000, Allowed::Everything}}},
                      BackOffCase{"EachFailedRetryDoublesUpToAMinute",
                                  {{0, Failure::TimedOut},
                                   {2000, Failure::TimedOut},
                                   {6000, Failure::TimedOut},
                                   {14000, Failure::TimedOut},
                                   {30000, Failure::TimedOut},
                                   {62000, Failure::TimedOut},
                                   {122000, Failure::TimedOut}},
                                  {{13999, Allowed::Nothing},
                                   {14000, Allowed::Everything},
                                   {61999, Allowed::Nothing},
                                   {62000, Allowed::Everything},
                                   {121999, Allowed::Nothing},
                                   {122000, Allowed::Everything},
                                   {181999, Allowed::Nothing},
                                   {182000, Allowed::Everything}}},
                      // A stubborn pop-up: its click failed, and a close request inside that wait timed
                      // out. It waits the 2 s that run, not 4.
                      BackOffCase{"FailureInsideTheWaitKeepsTheBackOffThatRuns",
                                  {{0, Failure::Click}, {360, Failure::TimedOut}, {720, Failure::TimedOut}},
                                  {{1999, Allowed::Nothing}, {2000, Allowed::Everything}}},
                      // The system refuses every window of a program with higher rights alike.
                      BackOffCase{"RefusalHoldsBackEveryWindowOfTheProgram",
                                  {{0, Failure::Denied}},
                                  {{1999, Allowed::Nothing, kOtherAd},
                                   {1999, Allowed::Everything, kOtherAd, kOtherProgram},
                                   {2000, Allowed::NoClick},
                                   {2000, Allowed::NoClick, kOtherAd}}},
                      // However long it has been: the pointer never goes onto a window that refused us.
                      BackOffCase{"RefusingProgramIsNeverClicked",
                                  {{0, Failure::Denied}, {2000, Failure::Denied}},
                                  {{5999, Allowed::Nothing}, {6000, Allowed::NoClick}, {600000, Allowed::NoClick}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FailedActionsTest, AnsweredCloseEndsTheProgramsRefusal) {
  FailedActions failed;
  failed.Failed(kAd, kProgram, Failure::Denied, 0);
  failed.Answered(kProgram);
  EXPECT_EQ(failed.Check(kAd, kProgram, 1), Allowed::Everything);
  EXPECT_TRUE(failed.Empty());
}

// A refusal goes with the last window it was about: the id may go to another program.
TEST(FailedActionsTest, RefusalIsForgottenWithTheLastOfItsWindows) {
  FailedActions failed;
  failed.Failed(kAd, kProgram, Failure::Denied, 0);
  failed.Failed(kOtherAd, kProgram, Failure::Denied, 10);
  failed.ForgetIf([](WindowHandle window) { return window == kAd; });
  EXPECT_EQ(failed.Check(kAd, kProgram, 20), Allowed::Nothing);
  failed.ForgetIf([](WindowHandle window) { return window == kOtherAd; });
  EXPECT_EQ(failed.Check(kAd, kProgram, 20), Allowed::Everything);
  EXPECT_TRUE(failed.Empty());
}

}  // namespace
}  // namespace quellox::testing
