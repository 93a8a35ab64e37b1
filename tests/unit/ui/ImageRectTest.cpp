/*
 * Checks where a picture lands in a client area, for each combination of the stretch and
 * proportional flags, by comparing the computed rectangle with a table row.
 */
#include <gtest/gtest.h>

#include "ui/ImageRect.h"

namespace quellox {
namespace {

struct ImageRectCase {
  // Used as the test's name suffix, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  Size picture;
  Size client;
  bool stretch;
  bool proportional;
  Rect expected;
};

class ImageRectTest : public testing::TestWithParam<ImageRectCase> {};

TEST_P(ImageRectTest, PlacesPictureCentred) {
  const ImageRectCase& c = GetParam();
  EXPECT_EQ(ImageRect(c.picture, c.client, c.stretch, c.proportional), c.expected);
}

// Halves are cut off: a width of 21 in 100 leaves 79, so the left edge is 39. For 300x200 in
// 100x50, fitting the width would need a height of 66, so the height 50 decides: the width becomes
// 75, the left edge 25 / 2 = 12 and the right edge 87.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageRectTest,
    testing::Values(
        ImageRectCase{"SmallerPlainIsCentredUnscaled", {20, 10}, {100, 50}, false, false, {40, 20, 60, 30}},
        ImageRectCase{"OddRemainderTruncates", {21, 11}, {100, 50}, false, false, {39, 19, 60, 30}},
        ImageRectCase{"LargerPlainOverhangsBothSides", {120, 70}, {100, 50}, false, false, {-10, -10, 110, 60}},
        ImageRectCase{"StretchFillsClient", {20, 10}, {100, 50}, true, false, {0, 0, 100, 50}},
        ImageRectCase{"ProportionalSmallerIsNotEnlarged", {20, 10}, {100, 50}, false, true, {40, 20, 60, 30}},
        ImageRectCase{"ProportionalWideShrinksToWidth", {200, 50}, {100, 100}, false, true, {0, 37, 100, 62}},
        ImageRectCase{"ProportionalWideThenLimitedByHeight", {300, 200}, {100, 50}, false, true, {12, 0, 87, 50}},
        ImageRectCase{"ProportionalTallShrinksToHeight", {50, 200}, {100, 100}, false, true, {37, 0, 62, 100}},
        ImageRectCase{"ProportionalTallThenLimitedByWidth", {200, 300}, {50, 100}, false, true, {0, 12, 50, 87}},
        ImageRectCase{"SquareCountsAsTall", {100, 100}, {80, 40}, false, true, {20, 0, 60, 40}},
        ImageRectCase{"StretchProportionalEnlargesKeepingRatio", {20, 10}, {100, 100}, true, true, {0, 25, 100, 75}},
        ImageRectCase{"ProportionalEmptyPictureFillsLikeStretch", {0, 0}, {60, 40}, true, true, {0, 0, 60, 40}}),
    [](const testing::TestParamInfo<ImageRectCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quellox
