/*
 * Covers a button with picture, icon and caption in two halves. The first replays mouse, click,
 * disable and paint events on a state object and checks which look is current, and which calls
 * report that their event fires. The second half needs no state object: it fills a paint input
 * with sizes and flags and checks the plan computed from it, meaning the rectangles, the icon
 * position and what is drawn or greyed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ui/TextImageButtonState.h"

namespace quellox {
namespace {

// The first three flags stand for Bitmap, BitmapOver and BitmapDown; the fourth is false in every
// table row here.
constexpr TextImagePictures kThreeLooks{true, true, true, false};

enum class Ev { Enter, Leave, LeftDown, LeftUp, RightDown, RightUp, Click, Disable, Paint };

struct LookCase {
  const char* name;
  TextImagePictures pictures;
  std::vector<Ev> events;
  TextImageLook expected;
};

// Drops the return values of the mouse and click calls;
// MouseEventsFireOnlyForLeftButtonWhileEnabled checks those directly.
void Apply(TextImageButtonState& s, Ev e) {
  switch (e) {
    case Ev::Enter:
      s.MouseEnter();
      break;
    case Ev::Leave:
      s.MouseLeave();
      break;
    case Ev::LeftDown:
      s.MouseDown(MouseButton::Left);
      break;
    case Ev::LeftUp:
      s.MouseUp(MouseButton::Left);
      break;
    case Ev::RightDown:
      s.MouseDown(MouseButton::Right);
      break;
    case Ev::RightUp:
      s.MouseUp(MouseButton::Right);
      break;
    case Ev::Click:
      s.Click();
      break;
    case Ev::Disable:
      s.SetEnabled(false);
      break;
    case Ev::Paint:
      s.BeforePaint();
      break;
  }
}

class TextImageLookTest : public testing::TestWithParam<LookCase> {};

TEST_P(TextImageLookTest, ShowsLookAfterEvents) {
  const LookCase& c = GetParam();
  TextImageButtonState state(c.pictures);
  for (Ev e : c.events) Apply(state, e);
  EXPECT_EQ(state.Current(), c.expected);
}

// A missing picture leaves the look as it was: without BitmapDown, a press after hovering stays on
// BitmapOver. Without Bitmap the state starts at None and turns to Bitmap only at paint time,
// though that picture is still absent. In ClickEndsOnHover the click comes before the button
// release, and the release brings back the hover look.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextImageLookTest,
    testing::Values(
        LookCase{"StartsWithBitmap", kThreeLooks, {}, TextImageLook::Bitmap},
        LookCase{"WithoutBitmapStartsEmpty", {false, true, true, false}, {}, TextImageLook::None},
        LookCase{"EmptyBecomesBitmapAtPaint", {false, true, true, false}, {Ev::Paint}, TextImageLook::Bitmap},
        LookCase{"HoverShowsOver", kThreeLooks, {Ev::Enter}, TextImageLook::BitmapOver},
        LookCase{"LeaveShowsBitmap", kThreeLooks, {Ev::Enter, Ev::Leave}, TextImageLook::Bitmap},
        LookCase{"PressShowsDown", kThreeLooks, {Ev::Enter, Ev::LeftDown}, TextImageLook::BitmapDown},
        LookCase{"ClickEndsOnHover",
                 kThreeLooks,
                 {Ev::Enter, Ev::LeftDown, Ev::Click, Ev::LeftUp},
                 TextImageLook::BitmapOver},
        // A switch button hidden by its click handler keeps the hover look for when it is shown again.
        LookCase{"ReleaseWithoutLeaveStaysHover", kThreeLooks, {Ev::LeftDown, Ev::LeftUp}, TextImageLook::BitmapOver},
        LookCase{"RightButtonChangesNothing", kThreeLooks, {Ev::RightDown}, TextImageLook::Bitmap},
        LookCase{"RightReleaseChangesNothing", kThreeLooks, {Ev::LeftDown, Ev::RightUp}, TextImageLook::BitmapDown},
        LookCase{"DisabledIgnoresMouse", kThreeLooks, {Ev::Disable, Ev::Enter, Ev::LeftDown}, TextImageLook::Bitmap},
        LookCase{"WithoutOverHoverKeepsLook", {true, false, true, false}, {Ev::Enter}, TextImageLook::Bitmap},
        LookCase{"WithoutDownPressKeepsHover",
                 {true, true, false, false},
                 {Ev::Enter, Ev::LeftDown},
                 TextImageLook::BitmapOver}),
    [](const testing::TestParamInfo<LookCase>& info) { return info.param.name; });

// The order matters: the left-button calls must succeed first, so that the later failures can be
// put down to the wrong button or to disabling.
TEST(TextImageButtonStateTest, MouseEventsFireOnlyForLeftButtonWhileEnabled) {
  TextImageButtonState state(kThreeLooks);
  EXPECT_TRUE(state.MouseDown(MouseButton::Left));
  EXPECT_TRUE(state.MouseUp(MouseButton::Left));
  EXPECT_TRUE(state.Click());
  EXPECT_FALSE(state.MouseDown(MouseButton::Right));
  EXPECT_FALSE(state.MouseUp(MouseButton::Middle));
  state.SetEnabled(false);
  EXPECT_FALSE(state.MouseDown(MouseButton::Left));
  EXPECT_FALSE(state.MouseUp(MouseButton::Left));
  EXPECT_FALSE(state.Click());
}

// Base input that each paint test changes in one or two places. Enabled and Stretch keep their
// defaults, and the disabled picture is smaller than the control so that a switch to its size
// shows in the results.
TextImagePaintInput UpdateButton() {
  TextImagePaintInput in;
  in.Control = {172, 34};
  in.Current = {172, 34};
  in.Disabled = {160, 30};
  in.HasDisabledPicture = true;
  in.Icon = {16, 16};
  in.Caption = {60, 15};
  return in;
}

// Caption left is (172 - 60) / 2 = 56 and top (34 - 15) / 2 = 9, cut down from 9.5. The icon top
// is (34 - 16) / 2 + 1 = 10.
TEST(TextImagePaintTest, CaptionCentredAndIconVerticallyCentredPlusOne) {
  const TextImagePaintPlan plan = PlanTextImagePaint(UpdateButton());
  EXPECT_FALSE(plan.DrawDisabledPicture);
  EXPECT_EQ(plan.Image, (Rect{0, 0, 172, 34}));
  EXPECT_TRUE(plan.DrawIcon);
  EXPECT_EQ(plan.IconAt, (Point{10, 10}));
  EXPECT_EQ(plan.CaptionRect, (Rect{56, 9, 116, 24}));
  EXPECT_FALSE(plan.CaptionGrey);
}

// Centring would put the left edge at 16, 0 and -114 for these widths. The icon spans 10 to 26, so
// the limit of 32 keeps 6 pixels free after it.
TEST(TextImagePaintTest, WideCaptionNeverStartsLeftOfIconAndGap) {
  for (int captionWidth : {140, 172, 400}) {
    TextImagePaintInput in = UpdateButton();
    in.Caption = {captionWidth, 15};
    EXPECT_EQ(PlanTextImagePaint(in).CaptionRect.Left, 32) << captionWidth;
  }
}

// The left limit applies only with an icon; here plain centring gives (172 - 200) / 2 = -14.
TEST(TextImagePaintTest, WithoutIconWideCaptionIsCentredEvenOffLeftEdge) {
  TextImagePaintInput in = UpdateButton();
  in.Icon = {};
  in.Caption = {200, 15};
  const TextImagePaintPlan plan = PlanTextImagePaint(in);
  EXPECT_FALSE(plan.DrawIcon);
  EXPECT_EQ(plan.CaptionRect.Left, -14);
}

// With a picture height of 20 the top is (20 - 16) / 2 + 1 = 3, where the control's 34 would give
// 10. A height of 4 gives -5, which is raised to 0.
TEST(TextImagePaintTest, IconTopUsesPictureHeightAndNeverGoesNegative) {
  TextImagePaintInput in = UpdateButton();
  in.Current = {172, 20};  // picture shorter than the control
  EXPECT_EQ(PlanTextImagePaint(in).IconAt.Y, 3);
  in.Current = {172, 4};
  in.Icon = {16, 16};
  EXPECT_EQ(PlanTextImagePaint(in).IconAt.Y, 0);
}

// The caption is centred in the disabled picture's height, not the control's: (30 - 15) / 2 = 7
// instead of 9.
TEST(TextImagePaintTest, DisabledWithPictureTakesItsSizeAndGreyCaption) {
  TextImagePaintInput in = UpdateButton();
  in.Enabled = false;
  const TextImagePaintPlan plan = PlanTextImagePaint(in);
  EXPECT_TRUE(plan.DrawDisabledPicture);
  EXPECT_FALSE(plan.DrawIcon);
  EXPECT_EQ(plan.Control, (Size{160, 30}));
  EXPECT_TRUE(plan.CaptionGrey);
  EXPECT_EQ(plan.CaptionRect.Top, 7);
}

TEST(TextImagePaintTest, DisabledWithoutPictureKeepsLookAndOnlyGreysCaption) {
  TextImagePaintInput in = UpdateButton();
  in.Enabled = false;
  in.HasDisabledPicture = false;
  const TextImagePaintPlan plan = PlanTextImagePaint(in);
  EXPECT_FALSE(plan.DrawDisabledPicture);
  EXPECT_EQ(plan.Control, (Size{172, 34}));
  EXPECT_TRUE(plan.DrawIcon);
  EXPECT_TRUE(plan.CaptionGrey);
}

// Unstretched, a 70x25 look would not cover the 172x34 control, so the full rectangle can only
// come from the flag.
TEST(TextImagePaintTest, StretchedLookFillsControl) {
  TextImagePaintInput in = UpdateButton();
  in.Current = {70, 25};
  in.Stretch = true;
  EXPECT_EQ(PlanTextImagePaint(in).Image, (Rect{0, 0, 172, 34}));
}

}  // namespace
}  // namespace quellox
