// Windows that do not behave: hang in WM_CLOSE, vanish between the snapshot and the
// action, belong to processes that cannot be opened or ended, come by the thousand or
// with captions no rule line or code page can hold. The check timer goes on through
// all of it, and each cycle costs at most about a second.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppWorld.h"
#include "blocklog/BlockLog.h"
#include "engine/CheckCycle.h"
#include "rules/RuleFile.h"

namespace quellox::testing {
namespace {

constexpr ProcessId kAdPid = 40;
constexpr ProcessId kClosedPid = 41;    // cannot be opened: its name stays unknown
constexpr ProcessId kStubbornPid = 42;  // cannot be terminated
constexpr ProcessId kVictimPid = 43;
constexpr const char* kLogFile = "拦截记录.txt";

class HostileDesktopTest : public ::testing::Test {
 protected:
  void Start(const std::string& publicRules) {
    world.MarkStartedBefore();
    world.PutPublic("160706\r\n" + publicRules);
    world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\ads\\ad.exe"});
    world.desktop.AddProcess(kClosedPid,
                             {.ImageDevicePath = "\\Device\\HarddiskVolume2\\sys\\guarded.exe", .CanOpen = false});
    world.desktop.AddProcess(
        kStubbornPid, {.ImageDevicePath = "\\Device\\HarddiskVolume2\\ads\\stubborn.exe", .CanTerminate = false});
    world.desktop.AddProcess(kVictimPid, {"\\Device\\HarddiskVolume2\\ads\\victim.exe"});
    world.Start();
  }
  std::vector<SimBlockRow> Rows() const { return world.view.BlockRows; }
  std::int64_t LongestCycleMs() const { return world.view.LongestCheckTimerMs; }

  AppWorld world;
};

TEST_F(HostileDesktopTest, HangingAndStubbornWindowsCostAtMostASecondAndOthersStillGo) {
  Start("hung||||0|0|0|0\r\nnever in a caption|||stubborn.exe|1|0|0|0\r\n广告||||0|0|0|0\r\n");
  const WindowHandle hung =
      world.desktop.AddWindow({.Caption = "hung up", .Process = kAdPid, .OnClose = CloseReaction::Hang});
  const WindowHandle stubborn = world.desktop.AddWindow(
      {.Caption = "stay", .ClassName = "TStubborn", .Process = kStubbornPid, .OnClose = CloseReaction::Ignore});

  int popups = 0;
  for (int second = 0; second < 20; ++second) {
    world.desktop.AddWindow({.Caption = "广告 " + std::to_string(++popups), .Process = kAdPid});
    world.loop.RunFor(1000);
  }
  world.loop.RunFor(2000);

  EXPECT_TRUE(world.desktop.Exists(hung));
  EXPECT_TRUE(world.desktop.Exists(stubborn));
  EXPECT_TRUE(world.desktop.ProcessAlive(kStubbornPid));
  // Its process could not be ended: the window is tried again only after each back-off
  // (0, 2, 6, 14 s), and the tray says once per program why such windows stay.
  int stubbornCloses = 0;
  for (const SimMessage& message : world.desktop.Messages()) stubbornCloses += message.Window == stubborn;
  EXPECT_GE(stubbornCloses, 1);
  EXPECT_LE(stubbornCloses, 5);
  int notices = 0;
  for (const SimBalloon& balloon : world.view.Balloons) notices += balloon.Title == "无法拦截";
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(Rows().size(), static_cast<std::size_t>(popups));
  for (const SimBlockRow& row : Rows()) EXPECT_EQ(row.Caption.rfind("广告 ", 0), 0u) << row.Caption;
  EXPECT_TRUE(world.dialogs.Shown.empty());
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
  EXPECT_GT(world.view.CheckTimerTicks, 10);
  // SendMessageTimeout's second for the hung window, then the waits of the other two.
  EXPECT_LE(LongestCycleMs(), 1200);
  EXPECT_GE(LongestCycleMs(), 1000);
}

TEST_F(HostileDesktopTest, WindowGoneBetweenSnapshotAndActionEndsNoProcessAndBreaksNothing) {
  // The first rule's window takes 30 ms to close; while the cycle waits for it, the
  // second rule's window (found in the snapshot by its process) is destroyed.
  Start("slow||||0|0|0|0\r\nnever in a caption|||victim.exe|1|0|0|0\r\n");
  world.desktop.AddWindow({.Caption = "slow one", .Process = kAdPid, .CloseDelayMs = 30});
  const WindowHandle victim = world.desktop.AddWindow({.Caption = "victim", .Process = kVictimPid});
  world.desktop.AddWindow({.Caption = "", .Process = kVictimPid});  // keeps the process listed without a caption
  world.loop.PostAfter(kCheckIntervalMs + 6, [&] { world.desktop.Destroy(victim); });

  world.loop.RunFor(kCheckIntervalMs + 100);

  EXPECT_TRUE(world.desktop.ProcessAlive(kVictimPid));
  EXPECT_EQ(world.desktop.Terminations(), 0);
  // A handle that was gone before the action is not a block of ours: nothing is recorded for it.
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0].Caption, "slow one");
  EXPECT_EQ(world.frm->Cycle().LastClosedWnd(), victim);
  world.loop.RunFor(3 * kCheckIntervalMs);
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
}

TEST_F(HostileDesktopTest, ProcessThatCannotBeOpenedIsClosedByCaptionAndNeverByName) {
  Start("广告||||0|0|0|0\r\nother|||guarded.exe|1|0|0|0\r\n");
  world.desktop.AddWindow({.Caption = "广告 guarded", .Process = kClosedPid});
  const WindowHandle unnamed = world.desktop.AddWindow({.Caption = "plain", .Process = kClosedPid});

  world.loop.RunFor(3 * kCheckIntervalMs);

  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0].Caption, "广告 guarded");
  EXPECT_EQ(Rows()[0].ProcessName, "");
  EXPECT_TRUE(world.desktop.Exists(unnamed));
  EXPECT_EQ(world.desktop.Terminations(), 0);
  EXPECT_EQ(world.frm->Log().BlockLogLines()[0].rfind("广告 guarded||", 0), 0u);
}

TEST_F(HostileDesktopTest, ThousandsOfWindowsStillFindTheOneAtTheBottom) {
  Start("广告||||0|0|0|0\r\n*|TBottom|300*200||0|0|0|0\r\n");
  const WindowHandle byClass =
      world.desktop.AddWindow({.Caption = "x", .ClassName = "TBottom", .Bounds = {0, 0, 300, 200}, .Process = kAdPid});
  const WindowHandle byCaption = world.desktop.AddWindow({.Caption = "底下的广告", .Process = kAdPid});
  std::vector<WindowHandle> others;
  for (int i = 0; i < 5000; ++i) {
    others.push_back(world.desktop.AddWindow({.Caption = "window " + std::to_string(i), .Process = kAdPid}));
  }

  world.loop.RunFor(kCheckIntervalMs);

  EXPECT_FALSE(world.desktop.Exists(byClass));
  EXPECT_FALSE(world.desktop.Exists(byCaption));
  for (const WindowHandle other : others) ASSERT_TRUE(world.desktop.Exists(other));
  EXPECT_EQ(Rows().size(), 2u);
  const std::int64_t opens = world.desktop.ProcessOpens();
  world.loop.RunFor(2 * kCheckIntervalMs);
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(world.desktop.ProcessOpens(), opens);  // a process name is read once per window, not per tick
}

struct CaptionCase {
  std::string Name;
  std::string Caption;
  std::string RowCaption;             // as the row shows it when recorded
  std::vector<std::string> Reloaded;  // the lines of the log file read back
};

class HostileCaptionTest : public HostileDesktopTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(HostileCaptionTest, IsClosedRecordedAndTheLogStaysReadable) {
  Start("广告||||0|0|0|0\r\n");
  world.desktop.AddWindow({.Caption = GetParam().Caption, .Process = kAdPid});

  world.loop.RunFor(kCheckIntervalMs);

  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0].Caption, GetParam().RowCaption);
  EXPECT_EQ(Rows()[0].ProcessName, "ad.exe");
  EXPECT_TRUE(world.dialogs.Shown.empty());
  SimLocale locale;
  EXPECT_EQ(DecodeBlockLog(locale, world.files.Get(kLogFile).value()), GetParam().Reloaded);

  // The editor can still store a rule taken from such a window.
  world.editorView.OnShowModal = [this](SimEditorView& view) {
    view.SetText(EditorControl::edtCaption, StorablePrefix(GetParam().Caption));
    world.editor->btn1Click();
  };
  world.frm->Command(MainCommand::btnNewItemClick);
  world.loop.RunFor(1);
  const RuleFileReadResult saved = ReadRuleFile(world.files, "PrivateData.txt", false);
  ASSERT_EQ(saved.Status, RuleFileStatus::Ok);
  ASSERT_EQ(saved.Rules.size(), 1u);
  EXPECT_EQ(saved.Rules[0].Caption, StorablePrefix(GetParam().Caption));
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
}

const std::string kLongCaption = "广告" + std::string(600, 'x');
constexpr const char* kTime = "|ad.exe|2016/7/6 9:00:00";

INSTANTIATE_TEST_SUITE_P(
    Captions, HostileCaptionTest,
    ::testing::Values(
        // Captions are read with 254 UTF-16 units for the snapshot and 249 for the record.
        CaptionCase{
            "MaximumLength", kLongCaption, kLongCaption.substr(0, 6 + 247), {kLongCaption.substr(0, 6 + 247) + kTime}},
        CaptionCase{"Bars", "广告|a|b", "广告|a|b", {std::string("广告|a|b") + kTime}},
        // Written as spaces: one record stays one line, in the row as in the file.
        CaptionCase{
            "LineBreaks", "广告\r\nsecond\nthird", "广告  second third", {std::string("广告  second third") + kTime}},
        CaptionCase{"OutsideCodePage936", "广告 😀 ẞ ✓", "广告 😀 ẞ ✓", {std::string("广告 😀 ẞ ✓") + kTime}}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace quellox::testing
