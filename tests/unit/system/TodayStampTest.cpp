/*
 * Checks that TodayStamp packs a date into one number, year * 10000 + month * 100 + day, with the
 * year's last two digits.
 */
#include <gtest/gtest.h>

#include "system/TodayStamp.h"

namespace quellox {
namespace {

struct StampCase {
  LocalTime Now;
  int Expected;
};

class TodayStampTest : public testing::TestWithParam<StampCase> {};

TEST_P(TodayStampTest, GivesYymmddAsNumber) { EXPECT_EQ(TodayStamp(GetParam().Now), GetParam().Expected); }

// Leading zeros vanish: 2009 gives 9 * 10000 + 1231 = 91231, and 2000 leaves just 102.
INSTANTIATE_TEST_SUITE_P(Table, TodayStampTest,
                         testing::Values(StampCase{{.Year = 2016, .Month = 7, .Day = 6}, 160706},
                                         StampCase{{.Year = 2009, .Month = 12, .Day = 31}, 91231},
                                         StampCase{{.Year = 2000, .Month = 1, .Day = 2}, 102},
                                         StampCase{{.Year = 2099, .Month = 10, .Day = 10}, 991010}));

}  // namespace
}  // namespace quellox
