/*
 * Drives a button's state object with mouse, enable and flash events and checks the picture it
 * then shows. The table cases replay an event list on a fresh state and look only at the final
 * picture, ignoring what each event returned. The separate tests cover what the table can't see:
 * the return values of the mouse calls, the flash counter, and the pressed and inside flags after
 * disabling.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ImgBtnState.h"

namespace quellox {
namespace {

// The flags say which pictures exist, in the order Pic, PicUp, PicDown, PicDisabled; table rows
// clear single flags to test the fallbacks.
constexpr ImgBtnPictures kAllLooks{true, true, true, true};

enum class Ev { Enter, Leave, Down, Up, Disable, Enable, Flash };

// Passes on the result of the four mouse calls, which tells whether the event fires. Enabling,
// disabling and flashing report nothing, so they give false here whatever happened.
bool Apply(ImgBtnState& s, Ev e) {
  switch (e) {
    case Ev::Enter:
      return s.MouseEnter();
    case Ev::Leave:
      return s.MouseLeave();
    case Ev::Down:
      return s.LeftButtonDown();
    case Ev::Up:
      return s.LeftButtonUp();
    case Ev::Disable:
      s.SetEnabled(false);
      return false;
    case Ev::Enable:
      s.SetEnabled(true);
      return false;
    case Ev::Flash:
      s.FlashTick();
      return false;
  }
  // Reached only for a value outside the enumerators; without it such a value would run off the
  // end of a non-void function.
  return false;
}

struct LookCase {
  const char* name;
  ImgBtnPictures pictures;
  bool supported;
  std::vector<Ev> events;
  ImgBtnLook expected;
};

class ImgBtnLookTest : public testing::TestWithParam<LookCase> {};

TEST_P(ImgBtnLookTest, ShowsLookAfterEvents) {
  const LookCase& c = GetParam();
  ImgBtnState state(c.pictures);
  // Set before the events run, because it decides whether mouse input changes the look; disabling
  // and flashing still show when it is false.
  state.Supported = c.supported;
  for (Ev e : c.events) Apply(state, e);
  EXPECT_EQ(state.Shown(), c.expected);
}

// In FlashPausesWhilePressed the first flash shows PicUp, and Enter then Leave brings back Pic.
// The press comes while the pointer is outside, so Pic stays, and the second flash is skipped. Had
// it counted, the look would be PicDown, as in SecondFlashShowsPicDown.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImgBtnLookTest,
    testing::Values(
        LookCase{"StartsNormal", kAllLooks, true, {}, ImgBtnLook::Pic},
        LookCase{"HoverShowsPicUp", kAllLooks, true, {Ev::Enter}, ImgBtnLook::PicUp},
        LookCase{"LeaveShowsPic", kAllLooks, true, {Ev::Enter, Ev::Leave}, ImgBtnLook::Pic},
        LookCase{"PressInsideShowsPicDown", kAllLooks, true, {Ev::Enter, Ev::Down}, ImgBtnLook::PicDown},
        LookCase{"ReleaseInsideShowsHover", kAllLooks, true, {Ev::Enter, Ev::Down, Ev::Up}, ImgBtnLook::PicUp},
        LookCase{"ReenterWhilePressedShowsPicDown",
                 kAllLooks,
                 true,
                 {Ev::Enter, Ev::Down, Ev::Leave, Ev::Enter},
                 ImgBtnLook::PicDown},
        LookCase{
            "ReleaseOutsideKeepsNormal", kAllLooks, true, {Ev::Enter, Ev::Down, Ev::Leave, Ev::Up}, ImgBtnLook::Pic},
        LookCase{"WithoutPicHoverChangesNothing", {false, true, true, false}, true, {Ev::Enter}, ImgBtnLook::Pic},
        LookCase{"WithoutPicDownPressKeepsHover",
                 {true, true, false, false},
                 true,
                 {Ev::Enter, Ev::Down},
                 ImgBtnLook::PicUp},
        LookCase{"UnsupportedIgnoresMouse", kAllLooks, false, {Ev::Enter, Ev::Down}, ImgBtnLook::Pic},
        LookCase{"DisabledShowsPicDisabled", kAllLooks, true, {Ev::Enter, Ev::Disable}, ImgBtnLook::PicDisabled},
        LookCase{"UnsupportedStillShowsDisabledLook", kAllLooks, false, {Ev::Disable}, ImgBtnLook::PicDisabled},
        LookCase{"DisabledWithoutPicDisabledShowsPic",
                 {true, true, true, false},
                 true,
                 {Ev::Enter, Ev::Disable},
                 ImgBtnLook::Pic},
        LookCase{"EnabledAgainShowsPic", kAllLooks, true, {Ev::Disable, Ev::Enable}, ImgBtnLook::Pic},
        LookCase{"FirstFlashShowsPicUp", kAllLooks, true, {Ev::Flash}, ImgBtnLook::PicUp},
        LookCase{"SecondFlashShowsPicDown", kAllLooks, true, {Ev::Flash, Ev::Flash}, ImgBtnLook::PicDown},
        LookCase{"FlashPausesWhilePressed",
                 kAllLooks,
                 true,
                 {Ev::Flash, Ev::Enter, Ev::Leave, Ev::Down, Ev::Flash},
                 ImgBtnLook::Pic},
        LookCase{"UnsupportedStillFlashes", kAllLooks, false, {Ev::Flash}, ImgBtnLook::PicUp}),
    [](const testing::TestParamInfo<LookCase>& info) { return info.param.name; });

TEST(ImgBtnStateTest, EventsFireOnlyWhenSupported) {
  for (bool supported : {true, false}) {
    ImgBtnState state(kAllLooks);
    state.Supported = supported;
    // One state takes the whole sequence, so each event meets the state the previous ones left:
    // hover, press, release, leave.
    for (Ev e : {Ev::Enter, Ev::Down, Ev::Up, Ev::Leave}) {
      EXPECT_EQ(Apply(state, e), supported) << "supported=" << supported << " event=" << static_cast<int>(e);
    }
  }
}

// The tick during the press is dropped, not saved up: the count goes 1, 1, then 2 and 3 after the
// release. Odd counts show PicUp and even ones PicDown, so 3 ends on PicUp.
TEST(ImgBtnStateTest, FlashCountIsNotResetAndSkipsWhilePressed) {
  ImgBtnState state(kAllLooks);
  state.FlashTick();
  state.LeftButtonDown();
  state.FlashTick();
  EXPECT_EQ(state.FlashCount(), 1);
  state.LeftButtonUp();
  state.FlashTick();
  state.FlashTick();
  EXPECT_EQ(state.FlashCount(), 3);
  EXPECT_EQ(state.Shown(), ImgBtnLook::PicUp);
}

// Disabling has to drop the press itself, since no button release is sent here; a press left
// standing would keep the flash paused.
TEST(ImgBtnStateTest, DisablingClearsPressedAndInside) {
  ImgBtnState state(kAllLooks);
  state.MouseEnter();
  state.LeftButtonDown();
  state.SetEnabled(false);
  EXPECT_FALSE(state.Pressed());
  EXPECT_FALSE(state.MouseInside());
  // Not pressed any more, so flashing resumes.
  state.FlashTick();
  EXPECT_EQ(state.FlashCount(), 1);
}

}  // namespace
}  // namespace quellox
