/*
 * Checks that FitColumnWidths takes width from the widest columns first until the sum fits the
 * room.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "ui/ColumnFit.h"

namespace quellox {
namespace {

struct ColumnFitCase {
  const char* name;
  std::vector<int> designed;
  int room;
  std::vector<int> expected;
};

class ColumnFitTest : public testing::TestWithParam<ColumnFitCase> {};

TEST_P(ColumnFitTest, NarrowsTheWidestColumnsUntilAllFit) {
  const ColumnFitCase& c = GetParam();
  EXPECT_EQ(FitColumnWidths(c.designed, c.room), c.expected);
}

// {40, 110, 100, 60} needs 310 in a room of 280: 110 gives up 10 to meet 100, then both lose 10
// and end at 90. A room of 0 changes nothing. No column goes below 1, even where two of them
// exceed a room of 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnFitTest,
    testing::Values(ColumnFitCase{"RoomToSpareKeepsTheDesign", {40, 110, 60}, 300, {40, 110, 60}},
                    ColumnFitCase{"AnExactFitKeepsTheDesign", {40, 110, 60}, 210, {40, 110, 60}},
                    ColumnFitCase{"TheWidestAloneGivesUpALittle", {40, 110, 60}, 200, {40, 100, 60}},
                    ColumnFitCase{"TheWidestMeetsTheNextThenBothNarrow", {40, 110, 100, 60}, 280, {40, 90, 90, 60}},
                    ColumnFitCase{"EqualWidestShareTheLoss", {36, 84, 84, 58}, 242, {36, 74, 74, 58}},
                    ColumnFitCase{"AnUnsizedListChangesNothing", {40, 110}, 0, {40, 110}},
                    ColumnFitCase{"NoRoomLeavesAPixelEach", {3, 5}, 1, {1, 1}}),
    [](const testing::TestParamInfo<ColumnFitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quellox
