// Window events bring a check cycle forward; the check timer stays as the safety net.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "AppWorld.h"
#include "app/CycleScheduler.h"
#include "engine/CheckCycle.h"

namespace quellox::testing {
namespace {

constexpr ProcessId kAdPid = 7;

class WindowEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.MarkStartedBefore();
    world.PutPublic("160706\r\nxx广告||||0|0|12|12\r\nstubborn||||0|0|12|12\r\nlate||||0|0|12|12\r\n");
    world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\ads\\ad.exe"});
  }

  // The program starts at virtual time 0; its first tick is due at 360 ms.
  void Start() {
    world.Start();
    ASSERT_TRUE(world.view.WatchingWindowEvents);
  }

  // A pop-up appears and the system reports it.
  WindowHandle Popup(const std::string& caption, int closeDelayMs = 0) {
    const WindowHandle window = world.desktop.AddWindow(
        {.Caption = caption, .Process = kAdPid, .OnClose = CloseReaction::Close, .CloseDelayMs = closeDelayMs});
    world.view.ReportWindowEvent(0, window);
    return window;
  }

  // Check cycles run so far, by the timer or by events.
  std::uint64_t Cycles() const { return world.frm->Cycle().Runs(); }

  // A stubborn pop-up that every cycle looking at it finds and asks to close, in vain: its
  // messages show which cycles matched it.
  WindowHandle AddStubborn() {
    return world.desktop.AddWindow({.Caption = "stubborn", .Process = kAdPid, .OnClose = CloseReaction::Ignore});
  }
  std::vector<std::int64_t> CloseTimes(WindowHandle window) const {
    std::vector<std::int64_t> times;
    for (const SimMessage& message : world.desktop.Messages()) {
      if (message.Window == window && message.Message == kWmClose) times.push_back(message.AtMs);
    }
    return times;
  }

  AppWorld world;
};

TEST_F(WindowEventTest, APopupIsClosedOnceTheSettleDelayHasPassedNotAtTheNextTick) {
  Start();
  world.loop.RunFor(100);
  const WindowHandle popup = Popup("xx广告yy");
  world.loop.RunFor(kSettleDelayMs - 1);
  EXPECT_TRUE(world.desktop.Exists(popup)) << "the new window gets time to set its caption";
  world.loop.RunFor(2);
  EXPECT_FALSE(world.desktop.Exists(popup));
  ASSERT_EQ(world.view.BlockRows.size(), 1u);
  EXPECT_EQ(world.view.BlockRows[0].Caption, "xx广告yy");
  EXPECT_EQ(world.view.BlockRows[0].ProcessName, "ad.exe");
}

// An event cycle looks again only at the windows that events named. A window renamed into
// a pop-up's caption is caught by it when the rename was reported, and otherwise (Wine
// reports no renames) by the next tick, which reads every window.
TEST_F(WindowEventTest, AnEventCycleReadsTheNamedWindowsAndTheNextTickReadsThemAll) {
  for (int i = 0; i < 100; ++i) world.desktop.AddWindow({.Caption = "plain " + std::to_string(i), .Process = kAdPid});
  const WindowHandle reported = world.desktop.AddWindow({.Caption = "quiet one", .Process = kAdPid});
  const WindowHandle unreported = world.desktop.AddWindow({.Caption = "quiet two", .Process = kAdPid});
  Start();
  world.loop.RunFor(kCheckIntervalMs + 40);  // the first tick has read the desktop
  world.desktop.SetCaption(reported, "late, reported");
  world.view.ReportWindowEvent(0, reported);
  world.desktop.SetCaption(unreported, "late, unreported");
  const WindowHandle popup = Popup("xx广告yy");
  world.desktop.ResetCounters();
  world.loop.RunFor(kSettleDelayMs + 1);

  EXPECT_FALSE(world.desktop.Exists(popup));
  EXPECT_FALSE(world.desktop.Exists(reported));
  EXPECT_TRUE(world.desktop.Exists(unreported));
  // Reading all 103 captions alone would take more calls than this whole cycle made.
  EXPECT_LT(world.desktop.PortCalls(), 103);
  world.loop.RunFor(kCheckIntervalMs);
  EXPECT_FALSE(world.desktop.Exists(unreported)) << "the tick missed a rename that no event reported";
  ASSERT_EQ(world.view.BlockRows.size(), 3u);
}

TEST_F(WindowEventTest, ABurstOfEventsGivesOneCycle) {
  Start();
  for (int i = 0; i < 20; ++i) world.view.ReportWindowEvent(i % 5);
  world.loop.RunFor(300);
  EXPECT_EQ(Cycles(), 1u);
}

// Ad programs show two or three windows in a row, often of one rule: each is gone as fast
// as a single one, not after a rest that the first one's cycle started, nor at the tick
// because one cycle closes one window per rule.
class BurstTest : public WindowEventTest, public ::testing::WithParamInterface<int> {};

TEST_P(BurstTest, ThreePopupsInARowAreEachGoneAtOnce) {
  const int gapMs = GetParam();
  Start();
  world.loop.RunFor(20);
  std::vector<WindowHandle> popups;
  std::vector<std::int64_t> shownAt;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) world.loop.RunFor(gapMs);
    shownAt.push_back(world.loop.TickMs());
    popups.push_back(Popup("xx广告"));
  }
  world.loop.RunFor(kCheckIntervalMs - 20 - 2 * gapMs - 1);  // up to the first tick
  ASSERT_EQ(world.view.BlockRows.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const std::vector<std::int64_t> closes = CloseTimes(popups[i]);
    ASSERT_EQ(closes.size(), 1u) << "pop-up " << i;
    // The settle delay and three closing cycles (about 10 ms each) at most: not a rest, nor
    // the next tick.
    EXPECT_LE(closes[0] - shownAt[i], kSettleDelayMs + 3 * 15) << "pop-up " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(GapsMs, BurstTest, ::testing::Values(0, 5, 15, 40, 150));

TEST_F(WindowEventTest, AStormNeitherStarvesNorFloodsTheCycles) {
  Start();
  constexpr int kStormMs = 3000;
  for (int at = 0; at < kStormMs; at += 2) world.view.ReportWindowEvent(at);
  WindowHandle late = 0;
  world.loop.PostAfter(1500, [&] { late = Popup("late one"); });
  world.loop.RunFor(1500);
  ASSERT_NE(late, 0u);
  // A refill, a settle delay and a short cycle at most: well before the next tick.
  world.loop.RunFor(kEventRefillMs + kSettleDelayMs + 50);
  EXPECT_FALSE(world.desktop.Exists(late)) << "the storm held the cycle off";
  world.loop.RunFor(kStormMs - 1500 - (kEventRefillMs + kSettleDelayMs + 50));
  const std::uint64_t cycles = Cycles();
  world.loop.RunFor(kStormMs);

  // Without events: one cycle per 360 ms tick. With a cycle per event: some 1,500.
  const std::uint64_t ticks = kStormMs / kCheckIntervalMs;
  EXPECT_GT(cycles, ticks + kStormMs / kEventRefillMs / 2) << "events brought too few cycles forward";
  EXPECT_LE(cycles, ticks + kEventBurstCycles + kStormMs / kEventRefillMs + 1) << "events flooded the thread";
  // Nothing waits once the storm is over.
  EXPECT_FALSE(world.view.IsEarlyCheckTimerArmed());
}

// A window that renames itself every millisecond for a second: a bounded number of cycles,
// each reading that one window; the stubborn pop-up elsewhere on the desktop is matched
// and asked to close by the ticks only.
TEST_F(WindowEventTest, ARenameFloodOfOneWindowCostsBoundedCyclesAndRematchesNoOther) {
  for (int i = 0; i < 100; ++i) world.desktop.AddWindow({.Caption = "plain " + std::to_string(i), .Process = kAdPid});
  const WindowHandle stubborn = AddStubborn();
  const WindowHandle clock = world.desktop.AddWindow({.Caption = "00:00:00.000", .Process = kAdPid});
  Start();
  world.loop.RunFor(kCheckIntervalMs + 100);  // the first tick's cycle has given up on the stubborn one
  ASSERT_EQ(CloseTimes(stubborn).size(), 1u);
  const std::uint64_t cyclesBefore = Cycles();
  world.desktop.ResetCounters();
  constexpr int kFloodMs = 1000;
  for (int at = 0; at < kFloodMs; ++at) {
    world.loop.PostAfter(at, [this, clock, at] {
      world.desktop.SetCaption(clock, "00:00:" + std::to_string(at));
      world.view.ReportWindowEvent(0, clock);
    });
  }
  // Up to the second tick only event cycles run.
  world.loop.RunFor(kCheckIntervalMs - 100 - 1);
  const std::int64_t callsBetweenTicks = world.desktop.PortCalls();
  const std::uint64_t cyclesBetweenTicks = Cycles() - cyclesBefore;
  world.loop.RunFor(kFloodMs);

  const std::uint64_t ticks = static_cast<std::uint64_t>(world.loop.TickMs() / kCheckIntervalMs);
  const std::uint64_t eventCycles = Cycles() - cyclesBefore - (ticks - 1);
  EXPECT_GE(eventCycles, static_cast<std::uint64_t>(kFloodMs / kEventRefillMs - 1)) << "the flood starved the cycles";
  EXPECT_LE(eventCycles, static_cast<std::uint64_t>(kEventBurstCycles + kFloodMs / kEventRefillMs + 1));
  ASSERT_GT(cyclesBetweenTicks, 0u);
  // One caption read per event cycle: no listing, no other window's caption, no search.
  EXPECT_LE(callsBetweenTicks, static_cast<std::int64_t>(cyclesBetweenTicks));
  // Asked to close at each tick since the counters were reset, never by the flood's cycles.
  const std::vector<std::int64_t> closes = CloseTimes(stubborn);
  EXPECT_EQ(closes.size(), ticks - 1);
  for (const std::int64_t at : closes) EXPECT_LT(at % kCheckIntervalMs, 40) << "closed at " << at;
  EXPECT_TRUE(world.desktop.Exists(clock));
}

// Renamed to the caption it shows already: one caption read, nothing matched.
TEST_F(WindowEventTest, EventsForAWindowWithTheCaptionItHadCostOneRead) {
  const WindowHandle stubborn = AddStubborn();
  const WindowHandle same = world.desktop.AddWindow({.Caption = "document", .Process = kAdPid});
  Start();
  world.loop.RunFor(kCheckIntervalMs + 100);
  ASSERT_EQ(CloseTimes(stubborn).size(), 1u);
  world.desktop.ResetCounters();
  const std::uint64_t before = Cycles();
  world.view.ReportWindowEvent(0, same);
  world.loop.RunFor(kSettleDelayMs + 5);
  EXPECT_EQ(Cycles(), before + 1);
  EXPECT_EQ(world.desktop.PortCalls(), 1);
  EXPECT_TRUE(CloseTimes(stubborn).empty());
}

// A window is created before Windows adds its frame, and shown 50 ms later at its full
// size: its show brings a cycle that measures it again, so the size rule closes it then,
// not at the next tick.
TEST_F(WindowEventTest, ASizeRuleClosesAWindowAtItsShowNotAtTheTick) {
  world.PutPublic("160706\r\n*|SizedAd|400*300||0|0|12|12\r\n");
  Start();
  world.loop.RunFor(kCheckIntervalMs + 20);
  const WindowHandle ad = world.desktop.AddWindow({.Caption = "今日推荐",
                                                   .ClassName = "SizedAd",
                                                   .Bounds = {100, 100, 490, 390},
                                                   .Visible = false,
                                                   .Process = kAdPid});
  world.view.ReportWindowEvent(0, ad);
  world.loop.RunFor(50);
  ASSERT_TRUE(world.desktop.Exists(ad));
  world.desktop.SetBounds(ad, {100, 100, 500, 400});
  world.desktop.SetVisible(ad, true);
  world.view.ReportWindowEvent(0, ad);
  world.loop.RunFor(kSettleDelayMs + 5);
  EXPECT_LT(world.loop.NowMs(), 2 * kCheckIntervalMs);
  EXPECT_FALSE(world.desktop.Exists(ad)) << "left for the tick";
  ASSERT_EQ(world.view.BlockRows.size(), 1u);
  EXPECT_EQ(world.view.BlockRows[0].Caption, "今日推荐");
}

// A listed window of a size rule's class that is resized to the rule's size is looked at
// when the move is reported; a move of any other window costs nothing.
TEST_F(WindowEventTest, AResizeToASizeRulesSizeClosesTheWindowAndOtherMovesCostNothing) {
  world.PutPublic("160706\r\n*|SizedAd|400*300||0|0|12|12\r\n");
  const WindowHandle ad = world.desktop.AddWindow(
      {.Caption = "今日推荐", .ClassName = "SizedAd", .Bounds = {100, 100, 300, 200}, .Process = kAdPid});
  const WindowHandle other = world.desktop.AddWindow(
      {.Caption = "文档", .ClassName = "Editor", .Bounds = {0, 0, 300, 200}, .Process = kAdPid});
  Start();
  world.loop.RunFor(kCheckIntervalMs + 20);
  ASSERT_TRUE(world.desktop.Exists(ad));

  std::uint64_t before = Cycles();
  world.desktop.SetBounds(other, {0, 0, 400, 300});
  world.view.ReportWindowMoved(0, other);
  world.loop.RunFor(kSettleDelayMs + 5);
  EXPECT_EQ(Cycles(), before) << "a window no size rule names brought a cycle";

  world.desktop.SetBounds(ad, {100, 100, 500, 400});
  world.view.ReportWindowMoved(0, ad);
  world.loop.RunFor(kSettleDelayMs + 5);
  EXPECT_LT(world.loop.NowMs(), 2 * kCheckIntervalMs);
  EXPECT_FALSE(world.desktop.Exists(ad)) << "left for the tick";
  EXPECT_TRUE(world.desktop.Exists(other));
}

TEST_F(WindowEventTest, EventsDuringARunningCycleGiveOneFollowUpCycle) {
  Start();
  world.loop.RunFor(50);
  Popup("xx广告 slow", 30);  // the cycle pumps while it waits for this one
  WindowHandle late = 0;
  int eventsInsideCycle = 0;
  for (int at = kSettleDelayMs + 5; at < kSettleDelayMs + 30; at += 5) {
    world.loop.PostAfter(at, [&] {
      if (!world.frm->Cycle().Running()) return;
      ++eventsInsideCycle;
      if (late == 0) {
        late = Popup("late one");  // after the running cycle's snapshot
      } else {
        world.view.ReportWindowEvent();
      }
    });
  }
  world.loop.RunFor(300);  // before the first tick at 360
  EXPECT_GE(eventsInsideCycle, 3);
  ASSERT_NE(late, 0u);
  EXPECT_FALSE(world.desktop.Exists(late)) << "the follow-up cycle did not close it";
  EXPECT_EQ(Cycles(), 2u) << "one cycle, then exactly one follow-up";
}

TEST_F(WindowEventTest, AnEventInsideATickCycleGetsAFollowUpCycle) {
  Start();
  // Found by the tick, not reported: the tick's cycle waits for it to go.
  world.desktop.AddWindow(
      {.Caption = "xx广告 slow", .Process = kAdPid, .OnClose = CloseReaction::Close, .CloseDelayMs = 50});
  WindowHandle late = 0;
  world.loop.PostAfter(kCheckIntervalMs + 20, [&] {
    ASSERT_TRUE(world.frm->Cycle().Running());
    late = Popup("late one");
  });
  world.loop.RunFor(kCheckIntervalMs + 200);
  EXPECT_FALSE(world.desktop.Exists(late));
  EXPECT_EQ(Cycles(), 2u);
}

// The settle timer of an event that came just before a tick fires inside the tick's
// cycle; a pop-up reported meanwhile (while settling, so it sets nothing of its own) gets
// its cycle once the tick's is over, not at the next tick.
TEST_F(WindowEventTest, ASettleTimerThatFiresInsideATickCycleGetsAFollowUpCycle) {
  Start();
  world.desktop.AddWindow(
      {.Caption = "xx广告 slow", .Process = kAdPid, .OnClose = CloseReaction::Close, .CloseDelayMs = 50});
  world.view.ReportWindowEvent(kCheckIntervalMs - 5);
  WindowHandle late = 0;
  world.loop.PostAfter(kCheckIntervalMs + 2, [&] {
    ASSERT_TRUE(world.frm->Cycle().Running());
    late = Popup("late one");
  });
  world.loop.RunFor(kCheckIntervalMs + 200);
  ASSERT_NE(late, 0u);
  EXPECT_FALSE(world.desktop.Exists(late)) << "the event was lost until the next tick";
}

// An event cycle keeps the last full look's entries, and no event says that a window went.
// A dead entry above a window renamed into a pop-up, found by the same rule, must not take
// the rule's turn: the live one goes in the event cycle, not at the next tick.
TEST_F(WindowEventTest, ADeadEntryAboveARenamedPopupDoesNotHoldItForTheTick) {
  const WindowHandle renamed = world.desktop.AddWindow({.Caption = "plain", .Process = kAdPid});
  // It shrugs WM_CLOSE off, so the tick leaves it listed; its own program ends it later.
  const WindowHandle gone =
      world.desktop.AddWindow({.Caption = "xx广告 old", .Process = kAdPid, .OnClose = CloseReaction::Ignore});
  Start();
  world.loop.RunFor(kCheckIntervalMs + 100);
  ASSERT_TRUE(world.desktop.Exists(gone));
  world.desktop.Destroy(gone);
  world.desktop.SetCaption(renamed, "xx广告 new");
  world.view.ReportWindowEvent(0, renamed);
  world.loop.RunFor(kSettleDelayMs + 50);
  ASSERT_LT(world.loop.NowMs(), 2 * kCheckIntervalMs);
  EXPECT_FALSE(world.desktop.Exists(renamed)) << "the live pop-up waited for the tick";
}

// A pop-up that hides instead of closing stays on the desktop; once blocked it leaves the
// event cycle's lists, so it does not take the turn of a second pop-up of its rule shown
// with it: both go in the event cycle, not one of them at the next tick.
TEST_F(WindowEventTest, ABlockedPopupThatOnlyHidesDoesNotHoldTheNextOneForTheTick) {
  Start();
  world.loop.RunFor(kCheckIntervalMs + 20);
  const WindowHandle second = world.desktop.AddWindow({.Caption = "xx广告 two", .Process = kAdPid});
  const WindowHandle hiding =
      world.desktop.AddWindow({.Caption = "xx广告 one", .Process = kAdPid, .OnClose = CloseReaction::Hide});
  world.view.ReportWindowEvent(0, second);
  world.view.ReportWindowEvent(0, hiding);
  world.loop.RunFor(kSettleDelayMs + 150);
  ASSERT_LT(world.loop.NowMs(), 2 * kCheckIntervalMs);
  EXPECT_FALSE(world.desktop.IsVisible(hiding));
  EXPECT_FALSE(world.desktop.Exists(second)) << "the second pop-up waited for the tick";
  EXPECT_EQ(world.view.BlockRows.size(), 2u);
}

TEST_F(WindowEventTest, WhileAutoBlockingIsOffEventsDoNothing) {
  Start();
  world.frm->Command(MainCommand::btnAutoBlockOnClick);
  const WindowHandle popup = Popup("xx广告yy");
  world.loop.RunFor(2000);
  EXPECT_TRUE(world.desktop.Exists(popup));
  EXPECT_FALSE(world.view.IsEarlyCheckTimerArmed());
  EXPECT_TRUE(world.view.BlockRows.empty());

  world.frm->Command(MainCommand::btnAutoBlockOffClick);
  world.view.ReportWindowEvent();
  world.loop.RunFor(kSettleDelayMs + 1);
  EXPECT_FALSE(world.desktop.Exists(popup));
}

TEST_F(WindowEventTest, SwitchingBlockingOffDropsAnArmedCycle) {
  Start();
  const WindowHandle popup = Popup("xx广告yy");
  world.loop.RunFor(1);
  world.frm->Command(MainCommand::btnAutoBlockOnClick);
  world.loop.RunFor(1000);
  EXPECT_TRUE(world.desktop.Exists(popup));
  EXPECT_FALSE(world.view.IsEarlyCheckTimerArmed());
}

TEST_F(WindowEventTest, ExitStopsWatching) {
  Start();
  Popup("xx广告yy");
  world.frm->Command(MainCommand::mniN3Click);
  EXPECT_FALSE(world.view.WatchingWindowEvents);
  EXPECT_FALSE(world.view.IsEarlyCheckTimerArmed());
  world.frm->OnWindowEvent(0);  // one the system had queued already
  world.loop.RunFor(1000);
  EXPECT_TRUE(world.view.BlockRows.empty());
}

struct SettingCase {
  const char* Name;
  std::vector<std::uint8_t> Dword;  // empty: no value
  bool Watching;
  int IntervalMs;
};

class WindowEventSettingTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(WindowEventSettingTest, RegistryValuesChooseEventsAndOnlyEverLengthenTheTimer) {
  const SettingCase& c = GetParam();
  AppWorld world;
  world.MarkStartedBefore();
  world.PutPublic("160706\r\nxx广告||||0|0|12|12\r\n");
  if (!c.Dword.empty())
    world.registry.PutRaw(RegRoot::CurrentUser, "SOFTWARE\\quellox", c.Name, {RegType::Dword, c.Dword});
  world.Start();
  EXPECT_EQ(world.view.WatchingWindowEvents, c.Watching);
  EXPECT_EQ(world.view.CheckIntervalMs, c.IntervalMs);
}

INSTANTIATE_TEST_SUITE_P(Values, WindowEventSettingTest,
                         ::testing::Values(SettingCase{"WindowEvents", {}, true, kCheckIntervalMs},
                                           SettingCase{"WindowEvents", {0, 0, 0, 0}, false, kCheckIntervalMs},
                                           SettingCase{"WindowEvents", {1, 0, 0, 0}, true, kCheckIntervalMs},
                                           SettingCase{"CheckIntervalMs", {100, 0, 0, 0}, true, kCheckIntervalMs},
                                           SettingCase{"CheckIntervalMs", {0x60, 0xEA, 0, 0}, true, 60000},
                                           SettingCase{
                                               "CheckIntervalMs", {0xFF, 0xFF, 0xFF, 0xFF}, true, kCheckIntervalMs}));

}  // namespace
}  // namespace quellox::testing
