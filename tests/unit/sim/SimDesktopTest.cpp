/*
 * Checks the simulated desktop, event loop and locale that other tests can use in place of
 * Windows. The desktop is built on the loop and shares its clock, so a delayed close or a window
 * that hangs shows up as time passing there. The tests move that time forward themselves with
 * Sleep and RunFor, then look at windows, counters and recorded times.
 */
#include <gtest/gtest.h>

#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimLocale.h"

namespace quellox {
namespace {

class SimDesktopTest : public ::testing::Test {
 protected:
  SimEventLoop loop;
  // Takes the loop at construction, so it must stay declared after it: members are built in
  // declaration order.
  SimDesktop desktop{loop};
};

TEST_F(SimDesktopTest, LoopRunsEventsInTimeOrderAndSleepRunsNothing) {
  std::vector<std::string> order;
  loop.PostAfter(30, [&] { order.push_back("30@" + std::to_string(loop.NowMs())); });
  loop.PostAfter(10, [&] { order.push_back("10@" + std::to_string(loop.NowMs())); });
  loop.Post([&] { order.push_back("0@" + std::to_string(loop.NowMs())); });
  // Sleep moves the clock to 20 and runs nothing; PumpPending then runs what is due, earliest
  // first, so both handlers see 20. The event due at 30 waits for RunFor, which ends at 20 + 100 =
  // 120.
  loop.Sleep(20);
  EXPECT_TRUE(order.empty());
  loop.PumpPending();
  EXPECT_EQ(order, (std::vector<std::string>{"0@20", "10@20"}));
  loop.RunFor(100);
  EXPECT_EQ(order.back(), "30@30");
  EXPECT_EQ(loop.NowMs(), 120);
}

TEST_F(SimDesktopTest, TimerTickDueInsideAHandlerComesFromTheNestedPump) {
  int depth = 0;
  int maxDepth = 0;
  std::vector<std::int64_t> ticks;
  const int timer = loop.StartTimer(360, [&] {
    ticks.push_back(loop.NowMs());
    maxDepth = std::max(maxDepth, ++depth);
    // Only the first tick sleeps: 360 + 400 = 760 passes the tick due at 720, so the pump runs
    // that one inside this handler, at 760 and depth 2.
    if (ticks.size() == 1) {
      loop.Sleep(400);
      loop.PumpPending();
    }
    --depth;
  });
  loop.RunFor(1000);
  loop.StopTimer(timer);
  loop.RunFor(1000);
  EXPECT_EQ(maxDepth, 2);
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{360, 760}));
}

TEST_F(SimDesktopTest, ClockGivesLocalTimeAcrossMidnight) {
  loop.SetNow({2016, 12, 31, 23, 59, 59, 500});
  loop.Sleep(600);
  EXPECT_EQ(loop.Now(), (LocalTime{2017, 1, 1, 0, 0, 0, 100}));
}

TEST_F(SimDesktopTest, CloseReactions) {
  const WindowHandle closes = desktop.AddWindow({.Caption = "a", .CloseDelayMs = 50});
  const WindowHandle hides = desktop.AddWindow({.Caption = "b", .OnClose = CloseReaction::Hide});
  const WindowHandle hangs = desktop.AddWindow({.Caption = "c", .OnClose = CloseReaction::Hang});
  // The send is answered at once; the window goes only when its 50 ms are over.
  EXPECT_EQ(desktop.SendMessageTimeout(closes, kWmClose, 0, 0), 1);
  EXPECT_TRUE(desktop.Exists(closes));
  loop.RunFor(50);
  EXPECT_FALSE(desktop.Exists(closes));
  EXPECT_FALSE(desktop.IsVisible(closes));
  desktop.SendMessageTimeout(hides, kWmClose, 0, 0);
  EXPECT_TRUE(desktop.Exists(hides));
  EXPECT_FALSE(desktop.IsVisible(hides));
  const std::int64_t before = loop.NowMs();
  // A hung window costs the sender 1000 ms of simulated time and gives 0 instead of 1.
  EXPECT_EQ(desktop.SendMessageTimeout(hangs, kWmClose, 0, 0), 0);
  EXPECT_EQ(loop.NowMs() - before, 1000);
  EXPECT_EQ(desktop.CloseSends(), 2);
}

TEST_F(SimDesktopTest, ClickClosesOnlyInsideItsArea) {
  const WindowHandle window = desktop.AddWindow({.Caption = "ad",
                                                 .Bounds = {0, 0, 200, 100},
                                                 .OnClose = CloseReaction::CloseOnClick,
                                                 .ClickArea = {180, 0, 200, 20}});
  // Lies on top of the first window and covers its click area down to y = 10, which is why (190,
  // 5) closes nothing and (190, 15) does.
  desktop.AddWindow({.Caption = "cover", .Bounds = {150, 0, 200, 10}});
  for (const Point p : {Point{10, 10}, Point{190, 5}}) {  // outside; inside but under another window
    desktop.MouseLeftDown(p);
    desktop.MouseLeftUp(p);
  }
  EXPECT_TRUE(desktop.Exists(window));
  desktop.MouseLeftDown({190, 15});
  desktop.MouseLeftUp({190, 15});
  EXPECT_FALSE(desktop.Exists(window));
  EXPECT_EQ(desktop.Clicks(), 3);
}

TEST_F(SimDesktopTest, TerminateDestroysTheProcessWindowsUnlessProtected) {
  desktop.AddProcess(1, {.ImageDevicePath = "\\Device\\HarddiskVolume1\\a.exe"});
  desktop.AddProcess(2,
                     {.ImageDevicePath = "\\Device\\HarddiskVolume1\\b.exe", .CanOpen = false, .CanTerminate = false});
  const WindowHandle a = desktop.AddWindow({.Caption = "a", .Process = 1});
  const WindowHandle child = desktop.AddWindow({.Caption = "OK", .Parent = a});
  const WindowHandle b = desktop.AddWindow({.Caption = "b", .Process = 2});
  EXPECT_EQ(desktop.ProcessImageDevicePath(2), "");
  // Denied is the answer for a protected process; Failed, on the second try at process 1, the one
  // for a process already gone.
  EXPECT_EQ(desktop.TerminateProcess(2), ActionResult::Denied);
  EXPECT_EQ(desktop.TerminateProcess(1), ActionResult::Done);
  EXPECT_EQ(desktop.TerminateProcess(1), ActionResult::Failed);
  EXPECT_FALSE(desktop.Exists(a));
  EXPECT_FALSE(desktop.Exists(child));
  EXPECT_TRUE(desktop.Exists(b));
  EXPECT_EQ(desktop.ProcessOpens(), 1);
}

TEST_F(SimDesktopTest, TextsAreCutInUtf16Units) {
  const WindowHandle window = desktop.AddWindow({.Caption = "ab😀c"});
  // The text is five units long because the emoji takes two of them.
  EXPECT_EQ(desktop.WindowText(window, 3), "ab");  // the pair would not fit whole
  EXPECT_EQ(desktop.WindowText(window, 4), "ab😀");
  EXPECT_EQ(desktop.TextLengthByMessage(window), 5);
}

TEST(SimLocaleTest, CodePage936WithQuestionMarks) {
  SimLocale locale;
  EXPECT_EQ(locale.ToAnsi("广告 ad"), "\xB9\xE3\xB8\xE6 ad");
  // A character outside the code page and an invalid byte each become one question mark.
  EXPECT_EQ(locale.ToAnsi("x😀y\xFF"), "x?y?");
  EXPECT_EQ(locale.FromAnsi("\xB9\xE3\xB8\xE6 ad"), "广告 ad");
  EXPECT_EQ(locale.ShortDate({2016, 7, 6, 9, 5, 5, 0}), "2016/7/6");
  EXPECT_EQ(locale.LongTime({2016, 7, 6, 9, 5, 5, 0}), "9:05:05");
}

}  // namespace
}  // namespace quellox
