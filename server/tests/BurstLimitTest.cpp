/*
 * Plays scripted uploads against BurstLimit and compares how many get through at each step. Times
 * are passed in as offsets from one start, so a minute goes by without waiting, and steps must be
 * listed in the order of time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BurstLimit.h"

namespace quellox::server {
namespace {

using std::chrono::milliseconds;

struct BurstStep {
  const char* Client;
  int AtMs;
  int Uploads;
  int Allowed;
};

struct BurstCase {
  const char* Name;
  int Burst;
  std::vector<BurstStep> Steps;
};

class BurstLimitTest : public ::testing::TestWithParam<BurstCase> {};

// With a burst of 20, 21 uploads pass at 0 ms, one more at 1000 ms, and at 3500 ms two, the whole
// seconds in the 2.5 gone by. The 4 is the number of clients that fills the table in TableFull.
TEST_P(BurstLimitTest, AClientGetsItsBurstThenOneASecond) {
  BurstLimit limit(GetParam().Burst, 4);
  const auto start = BurstLimit::Clock::now();
  for (const BurstStep& step : GetParam().Steps) {
    int allowed = 0;
    for (int i = 0; i < step.Uploads; ++i) {
      allowed += limit.Allow(step.Client, start + milliseconds(step.AtMs)) ? 1 : 0;
    }
    EXPECT_EQ(allowed, step.Allowed) << step.Client << " at " << step.AtMs << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BurstLimitTest,
    ::testing::Values(
        BurstCase{"BurstThenRefused", 20, {{"a", 0, 40, 21}}},
        BurstCase{"OneMoreEachSecond", 20, {{"a", 0, 21, 21}, {"a", 1000, 5, 1}, {"a", 3500, 5, 2}}},
        BurstCase{"FullAgainAfterAWhile", 2, {{"a", 0, 5, 3}, {"a", 60000, 5, 3}}},
        BurstCase{"ClientsApart", 2, {{"a", 0, 5, 3}, {"b", 0, 5, 3}}}, BurstCase{"Off", 0, {{"a", 0, 100, 100}}},
        // Four clients fill the table; a fifth waits until one of them is full again.
        BurstCase{"TableFull",
                  1,
                  {{"a", 0, 2, 2}, {"b", 0, 2, 2}, {"c", 0, 2, 2}, {"d", 0, 2, 2}, {"e", 0, 1, 0}, {"e", 2000, 1, 1}}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quellox::server
