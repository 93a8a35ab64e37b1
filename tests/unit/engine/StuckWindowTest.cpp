// Windows that Quellox cannot get rid of, as an ordinary user's Quellox meets them on
// Windows: a program run as administrator refuses the close request, drops the click and
// cannot be ended; a hung one lets every request time out. Sleeps last a timer tick.
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineFixture.h"

namespace quellox::testing {
namespace {

constexpr ProcessId kAdminPid = 50;
constexpr ProcessId kHungPid = 51;
constexpr int kTickUs = 15625;
constexpr Rect kStuckBounds{100, 100, 500, 400};
constexpr Point kCloseSpot{480, 110};  // 20 left of the right edge, 10 below the top

enum class Stuck { Denied, Hung };
enum class RuleKind { Caption, Click, Terminate };

struct StuckCase {
  const char* Name;
  Stuck Kind;
  RuleKind Rule;
  bool Terminated;  // a hung program can still be ended
  friend void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.Name; }
};

const StuckCase kStuckCases[] = {
    {"DeniedCaption", Stuck::Denied, RuleKind::Caption, false},
    {"DeniedClick", Stuck::Denied, RuleKind::Click, false},
    {"DeniedTerminate", Stuck::Denied, RuleKind::Terminate, false},
    {"HungCaption", Stuck::Hung, RuleKind::Caption, false},
    {"HungClick", Stuck::Hung, RuleKind::Click, false},
    {"HungTerminate", Stuck::Hung, RuleKind::Terminate, true},
};

TRuleInfo StuckRule(RuleKind kind, const std::string& image) {
  TRuleInfo rule = kind == RuleKind::Click ? ClickRule("顽固") : CaptionRule("顽固");
  if (kind == RuleKind::Terminate) {
    rule.Caption = "nothing";
    rule.ProcName = image;
    rule.ForceTerminate = true;
  }
  return rule;
}

class StuckWindowTable : public EngineFixture, public ::testing::WithParamInterface<StuckCase> {
 protected:
  StuckWindowTable() {
    loop.SetTimerTickMicroseconds(kTickUs);
    desktop.AddProcess(kAdminPid,
                       {.ImageDevicePath = "\\Device\\HarddiskVolume2\\Admin\\admintool.exe", .Elevated = true});
    desktop.AddProcess(kHungPid, {.ImageDevicePath = "\\Device\\HarddiskVolume2\\Apps\\hungapp.exe"});
  }
};

// A minute of 360 ms ticks next to the stuck window, while a closable pop-up appears every
// three seconds and, after ten seconds, another program's window covers the close spot.
TEST_P(StuckWindowTable, IsLeftAloneBetweenBackOffsAndNeverCostsTheNextPopUp) {
  const StuckCase& c = GetParam();
  const bool denied = c.Kind == Stuck::Denied;
  const std::string image = denied ? "admintool.exe" : "hungapp.exe";
  const WindowHandle stuck = desktop.AddWindow({.Caption = "顽固广告",
                                                .Bounds = kStuckBounds,
                                                .Process = denied ? kAdminPid : kHungPid,
                                                .OnClose = denied ? CloseReaction::CloseOnClick : CloseReaction::Hang,
                                                .ClickArea = {470, 105, 490, 125}});
  rules = std::make_shared<const std::vector<TRuleInfo>>(
      std::vector<TRuleInfo>{StuckRule(c.Rule, image), CaptionRule("新广告")});

  std::vector<WindowHandle> popUps;
  for (int at = 1000; at < 60000; at += 3000) {
    loop.PostAfter(at, [&, at] {
      popUps.push_back(desktop.AddWindow(
          {.Caption = "新广告 " + std::to_string(at), .Bounds = {600, 300, 800, 400}, .Process = kAdPid}));
    });
  }
  WindowHandle cover = 0;
  loop.PostAfter(10000, [&] {
    cover = desktop.AddWindow({.Caption = "editor", .Bounds = {450, 100, 520, 150}, .Process = kOtherPid});
  });

  std::vector<std::string> notices;
  std::int64_t busyMs = 0;
  loop.StartTimer(360, [&] {
    std::vector<WindowHandle> waiting;
    std::copy_if(popUps.begin(), popUps.end(), std::back_inserter(waiting),
                 [&](WindowHandle w) { return desktop.Exists(w); });
    const std::int64_t start = loop.NowMs();
    const CycleResult result = cycle.CheckPopups(rules, context);
    if (result.Skipped) return;
    busyMs += loop.NowMs() - start;
    notices.insert(notices.end(), result.Notices.begin(), result.Notices.end());
    for (const WindowHandle w : waiting) EXPECT_FALSE(desktop.Exists(w)) << "a pop-up outlived its cycle";
  });
  loop.RunFor(60000);

  EXPECT_EQ(popUps.size(), 20u);
  std::vector<Record> expected;
  if (c.Terminated) expected.push_back({"顽固广告", image});
  for (int at = 1000; at < 60000; at += 3000) expected.push_back({"新广告 " + std::to_string(at), "adpop.exe"});
  std::vector<Record> records = recorder.Records;
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.Caption < b.Caption; });
  std::sort(expected.begin(), expected.end(), [](const Record& a, const Record& b) { return a.Caption < b.Caption; });
  EXPECT_EQ(records, expected);
  EXPECT_EQ(desktop.Exists(stuck), !c.Terminated);

  // Tries after 0, 2, 6, 14 and 30 seconds at most (the next is due at 62).
  const auto toStuck = [&](const std::vector<SimMessage>& messages) {
    return std::count_if(messages.begin(), messages.end(), [&](const SimMessage& m) { return m.Window == stuck; });
  };
  EXPECT_LE(toStuck(desktop.Messages()) + toStuck(desktop.RefusedMessages()), 5);
  if (denied) {
    // Its program drops our input: the pointer never goes there.
    EXPECT_EQ(desktop.PointerMoves(), 0);
    EXPECT_TRUE(desktop.ClickTargets().empty());
  } else {
    // A hung one may take a click after each back-off: there and back each time.
    EXPECT_LE(desktop.PointerMoves(), 2 * 5);
    for (const WindowHandle target : desktop.ClickTargets()) EXPECT_EQ(target, stuck);
  }
  ASSERT_NE(cover, 0u);
  EXPECT_TRUE(desktop.Exists(cover));

  if (c.Terminated) {
    EXPECT_TRUE(notices.empty());
  } else {
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(image), std::string::npos);
    EXPECT_NE(notices[0].find(denied ? "以管理员身份运行" : "没有响应"), std::string::npos) << notices[0];
  }
  // A hung window costs its second per try, not per tick; a refusal costs next to nothing.
  EXPECT_LE(busyMs, denied ? 1000 : 5 * 1000 + 1000);
}

INSTANTIATE_TEST_SUITE_P(Windows, StuckWindowTable, ::testing::ValuesIn(kStuckCases),
                         [](const auto& info) { return std::string(info.param.Name); });

using StuckWindowTest = EngineFixture;

// The back-off: 2 s after the first refusal, doubling up to a minute.
TEST_F(StuckWindowTest, RefusedCloseIsRetriedAfterABackOffThatDoublesUpToAMinute) {
  desktop.AddProcess(kAdminPid,
                     {.ImageDevicePath = "\\Device\\HarddiskVolume2\\Admin\\admintool.exe", .Elevated = true});
  AddAd("顽固广告", {.Process = kAdminPid});
  rules = std::make_shared<const std::vector<TRuleInfo>>(std::vector<TRuleInfo>{CaptionRule("顽固")});
  loop.StartTimer(360, [&] { cycle.CheckPopups(rules, context); });
  loop.RunFor(250000);
  const std::vector<SimMessage>& tries = desktop.RefusedMessages();
  const int backOffs[] = {2000, 4000, 8000, 16000, 32000, 60000, 60000};
  ASSERT_GE(tries.size(), std::size(backOffs) + 1);
  for (std::size_t i = 0; i < std::size(backOffs); ++i) {
    const std::int64_t gap = tries[i + 1].AtMs - tries[i].AtMs;
    EXPECT_GE(gap, backOffs[i]) << i;
    EXPECT_LT(gap, backOffs[i] + 360) << i;
  }
  EXPECT_TRUE(recorder.Records.empty());
}

// A failure belongs to the window whatever it shows meanwhile: a new caption or a change
// of visibility (a countdown, a blink) does not buy it a try before its back-off is over.
TEST_F(StuckWindowTest, NewCaptionOrVisibilityWaitsForTheBackOff) {
  desktop.AddProcess(kAdminPid,
                     {.ImageDevicePath = "\\Device\\HarddiskVolume2\\Admin\\admintool.exe", .Elevated = true});
  const WindowHandle stuck = AddAd("顽固广告", {.Process = kAdminPid});
  Run({CaptionRule("顽固")});
  ASSERT_EQ(desktop.RefusedMessages().size(), 1u);
  for (int i = 0; i < 5; ++i) {
    loop.RunFor(360);
    desktop.SetCaption(stuck, "顽固广告 " + std::to_string(i));
    desktop.SetVisible(stuck, i % 2 == 0);
    RunAgain();
  }
  EXPECT_EQ(desktop.RefusedMessages().size(), 1u);
  EXPECT_TRUE(recorder.Records.empty());
}

// A window of an ordinary program that ignores the close request and the click: the close
// request goes on every cycle, as before, but the pointer jumps only once per back-off.
TEST_F(StuckWindowTest, ClickThatChangesNothingIsRepeatedOnlyAfterTheBackOff) {
  loop.SetTimerTickMicroseconds(kTickUs);
  AddAd("Stubborn", {.Bounds = kStuckBounds, .OnClose = CloseReaction::Ignore});
  const TRuleInfo rule = ClickRule("Stubborn");
  rules = std::make_shared<const std::vector<TRuleInfo>>(std::vector<TRuleInfo>{rule});
  loop.StartTimer(360, [&] { cycle.CheckPopups(rules, context); });
  loop.RunFor(30000);
  EXPECT_GE(desktop.CloseSends(), 60);
  EXPECT_GE(desktop.Clicks(), 1);
  EXPECT_LE(desktop.Clicks(), 5);
  EXPECT_EQ(desktop.PointerMoves(), 2 * desktop.Clicks());
  EXPECT_TRUE(recorder.Records.empty());
}

// The click never lands in the user's own press: it waits until the button is let go.
TEST_F(StuckWindowTest, ClickWaitsWhileTheUserHoldsAButton) {
  const WindowHandle ad = AddAd(
      "Stubborn", {.Bounds = kStuckBounds, .OnClose = CloseReaction::CloseOnClick, .ClickArea = {470, 105, 490, 125}});
  const TRuleInfo rule = ClickRule("Stubborn");
  Run({rule});
  desktop.SetUserButtonHeld(true);
  desktop.ResetCounters();
  for (int i = 0; i < 3; ++i) {
    loop.RunFor(360);
    RunAgain();
  }
  EXPECT_EQ(desktop.PointerMoves(), 0);
  EXPECT_TRUE(desktop.Exists(ad));

  desktop.SetUserButtonHeld(false);
  loop.RunFor(360);
  RunAgain();
  EXPECT_FALSE(desktop.Exists(ad));
  EXPECT_EQ(desktop.ClickPoints(), (std::vector<Point>{kCloseSpot}));
  EXPECT_EQ(recorder.Records, (std::vector<Record>{{"Stubborn", "adpop.exe"}}));
}

}  // namespace
}  // namespace quellox::testing
