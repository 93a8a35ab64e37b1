#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace quellox::testing {
namespace {

// One window, one rule: whether the cycle closes it and whether it ends the process.
struct MatchCase {
  const char* Name;
  SimWindowOptions Window;
  TRuleInfo Rule;
  bool Closed;
  bool Terminated;
};

TRuleInfo ClassRule(std::string className, std::string sizeText) {
  TRuleInfo rule;
  rule.Caption = "*";
  rule.ClassName = std::move(className);
  rule.SizeText = std::move(sizeText);
  return rule;
}

TRuleInfo WithProcess(TRuleInfo rule, std::string procName, bool forceTerminate) {
  rule.ProcName = std::move(procName);
  rule.ForceTerminate = forceTerminate;
  return rule;
}

TRuleInfo WithGuards(TRuleInfo rule, std::string className, std::string sizeText) {
  rule.ClassName = std::move(className);
  rule.SizeText = std::move(sizeText);
  return rule;
}

const SimWindowOptions kAdWindow{.Caption = "xx广告yy", .ClassName = "AdFrame", .Bounds = {100, 100, 500, 400}};

const MatchCase kMatchCases[] = {
    {"SubstringOfCaption", kAdWindow, CaptionRule("广告"), true, false},
    {"WholeCaption", kAdWindow, CaptionRule("xx广告yy"), true, false},
    {"OtherLetterCase", {.Caption = "Great Offer"}, CaptionRule("great offer"), false, false},
    {"EmptyCaptionRuleNeverMatches", kAdWindow, WithProcess(CaptionRule(""), "adpop.exe", true), false, false},
    {"ClassAndSizeEqual", kAdWindow, ClassRule("AdFrame", "400*300"), true, false},
    {"ClassEqualSizeOther", kAdWindow, ClassRule("AdFrame", "400*301"), false, false},
    {"ClassOtherCase", kAdWindow, ClassRule("adframe", "400*300"), false, false},
    {"ClassRuleByProcessName", kAdWindow, WithProcess(ClassRule("Other", "1*1"), "adpop.exe", true), true, true},
    {"ProcessNameIgnoredWithoutForceTerminate", kAdWindow, WithProcess(CaptionRule("nothing"), "adpop.exe", false),
     false, false},
    {"CaptionRuleByProcessName", kAdWindow, WithProcess(CaptionRule("nothing"), "adpop.exe", true), true, true},
    {"ProcessNameOtherCase", kAdWindow, WithProcess(CaptionRule("nothing"), "ADPOP.EXE", true), false, false},
    {"ForceTerminateRuleFoundByCaptionOnlyCloses", kAdWindow, WithProcess(CaptionRule("广告"), "adpop.exe", true), true,
     false},
    {"ClassGuardMet", kAdWindow, WithGuards(CaptionRule("广告"), "AdFrame", "400*300"), true, false},
    {"ClassGuardExact", kAdWindow, WithGuards(CaptionRule("广告"), "adframe", ""), false, false},
    {"SizeGuardNotMet", kAdWindow, WithGuards(CaptionRule("广告"), "", "400*299"), false, false},
    {"SizeGuardMalformed", kAdWindow, WithGuards(CaptionRule("广告"), "", "400*300*2"), false, false},
};

class MatchTable : public EngineFixture, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchTable, ClosesExactlyTheWindowsTheRuleNames) {
  const MatchCase& c = GetParam();
  SimWindowOptions window = c.Window;
  window.Process = kAdPid;
  const WindowHandle ad = desktop.AddWindow(window);
  ASSERT_FALSE(Run({c.Rule}).RecordFailed);
  EXPECT_EQ(!desktop.Exists(ad), c.Closed);
  EXPECT_EQ(!desktop.ProcessAlive(kAdPid), c.Terminated);
  if (c.Closed) {
    EXPECT_EQ(recorder.Records, (std::vector<Record>{{window.Caption, "adpop.exe"}}));
    EXPECT_EQ(cycle.LastClosedWnd(), ad);
  } else {
    EXPECT_TRUE(recorder.Records.empty());
    EXPECT_EQ(desktop.CloseSends(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, MatchTable, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.Name); });

using CheckCycleTest = EngineFixture;

TEST_F(CheckCycleTest, OnlyTheFirstMatchingWindowIsTried) {
  const WindowHandle lower = AddAd("广告 two", {.ClassName = "AdFrame"});
  const WindowHandle upper = AddAd("广告 one", {.ClassName = "Other"});
  Run({WithGuards(CaptionRule("广告"), "AdFrame", "")});
  EXPECT_TRUE(desktop.Exists(upper));
  EXPECT_TRUE(desktop.Exists(lower));
  EXPECT_EQ(desktop.CloseSends(), 0);
}

// A process is opened only when its name is needed, and once: with no rule that matches by
// process, for the record of the blocked pop-up alone; with one, by the snapshot, which
// the record then uses.
TEST_F(CheckCycleTest, ABlockOpensTheProcessOnlyWhereItsNameIsNeededAndOnce) {
  AddAd("广告 one");
  std::int64_t opensBefore = desktop.ProcessOpens();
  Run({CaptionRule("广告")});
  EXPECT_EQ(recorder.Records, (std::vector<Record>{{"广告 one", "adpop.exe"}}));
  EXPECT_EQ(desktop.ProcessOpens(), opensBefore + 1);

  AddAd("广告 two");
  opensBefore = desktop.ProcessOpens();
  Run({CaptionRule("广告"), WithProcess(CaptionRule("nothing"), "other.exe", true)});
  EXPECT_EQ(recorder.Records.back(), (Record{"广告 two", "adpop.exe"}));
  // The snapshot's reads: the new pop-up's process and the editor's.
  EXPECT_EQ(desktop.ProcessOpens(), opensBefore + 2);
}

// No rule acts on a window of ours: the main window, the editor, a message box (captioned
// "Quellox" as any program's may be), whatever the rule names them by.
TEST_F(CheckCycleTest, NoRuleActsOnAnyOfOurOwnWindows) {
  desktop.AddWindow({.Caption = "Quellox", .ClassName = "#32770", .Process = kOwnPid, .Shape = {.Owned = true}});
  Run({CaptionRule("Quellox"), CaptionRule("添加规则"), ClassRule("TFrmNewItem", "400*300"),
       ClassRule("#32770", "400*300")});
  EXPECT_TRUE(desktop.Messages().empty());
  EXPECT_TRUE(recorder.Records.empty());
  EXPECT_EQ(cycle.LastClosedWnd(), 0u);
}

TEST_F(CheckCycleTest, OwnProcessIsNeverTerminatedNorSentAnything) {
  const WindowHandle ad = AddAd("pop", {.Process = kOwnPid});
  Run({WithProcess(CaptionRule("nothing"), "Quellox.exe", true),
       WithProcess(ClassRule("X", "1*1"), "Quellox.exe", true)});
  EXPECT_TRUE(desktop.ProcessAlive(kOwnPid));
  EXPECT_TRUE(desktop.Exists(ad));
  EXPECT_TRUE(desktop.Messages().empty());
  EXPECT_TRUE(recorder.Records.empty());
}

// The system's own processes are never ended, whatever a rule says; a rule that finds
// their window only through the name does nothing, as with our own.
class SystemProcessTable : public EngineFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(SystemProcessTable, IsNeverTerminatedAndOnlyClosedByCaption) {
  constexpr ProcessId kSystemPid = 60;
  const std::string image = GetParam();
  desktop.AddProcess(kSystemPid, {"\\Device\\HarddiskVolume2\\Windows\\System32\\" + image});
  const WindowHandle window = AddAd("system window", {.Process = kSystemPid, .OnClose = CloseReaction::Ignore});
  const WindowHandle byCaption = AddAd("广告 from the shell", {.Process = kSystemPid});

  Run({WithProcess(CaptionRule("nothing"), image, true), WithProcess(ClassRule("X", "1*1"), image, true)});
  EXPECT_TRUE(desktop.ProcessAlive(kSystemPid));
  EXPECT_TRUE(desktop.Messages().empty());
  EXPECT_TRUE(recorder.Records.empty());
  EXPECT_EQ(cycle.LastClosedWnd(), 0u);

  Run({WithProcess(CaptionRule("广告"), image, true)});
  EXPECT_TRUE(desktop.ProcessAlive(kSystemPid));
  EXPECT_FALSE(desktop.Exists(byCaption));
  EXPECT_TRUE(desktop.Exists(window));
  EXPECT_EQ(recorder.Records, (std::vector<Record>{{"广告 from the shell", image}}));
}

INSTANTIATE_TEST_SUITE_P(Names, SystemProcessTable,
                         ::testing::Values("csrss.exe", "smss.exe", "wininit.exe", "winlogon.exe", "services.exe",
                                           "lsass.exe", "svchost.exe", "dwm.exe", "explorer.exe", "fontdrvhost.exe",
                                           "sihost.exe", "ctfmon.exe", "ApplicationFrameHost.exe",
                                           "StartMenuExperienceHost.exe", "ShellExperienceHost.exe", "SearchHost.exe",
                                           "SearchApp.exe", "TextInputHost.exe", "LockApp.exe", "RuntimeBroker.exe",
                                           "taskhostw.exe", "conhost.exe", "SVCHOST.EXE", "Explorer.EXE",
                                           "applicationframehost.exe"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase(name, '.');
                           return name;
                         });

// Whatever its name, a program in the Windows folder is the system's: a process rule still
// asks its window to close but never ends it.
struct ImageCase {
  const char* DevicePath;
  const char* WindowsDir;
  bool Terminated;
};

class WindowsFolderTable : public EngineFixture, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(WindowsFolderTable, ProcessRuleEndsNoProgramOfTheWindowsFolder) {
  constexpr ProcessId kPid = 62;
  desktop.SetDrive('D', "\\Device\\HarddiskVolume3");
  desktop.SetWindowsDirectory(GetParam().WindowsDir);
  desktop.AddProcess(kPid, {GetParam().DevicePath});
  const WindowHandle window = AddAd("pop", {.Process = kPid, .OnClose = CloseReaction::Ignore});
  const std::string path = GetParam().DevicePath;
  Run({WithProcess(CaptionRule("nothing"), path.substr(path.find_last_of('\\') + 1), true)});
  EXPECT_EQ(!desktop.ProcessAlive(kPid), GetParam().Terminated);
  if (!GetParam().Terminated) {
    // Left running, its window is still asked to close.
    ASSERT_EQ(desktop.Messages().size(), 1u);
    EXPECT_EQ(desktop.Messages()[0].Window, window);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Images, WindowsFolderTable,
    ::testing::Values(ImageCase{"\\Device\\HarddiskVolume2\\Windows\\System32\\notepad.exe", "C:\\Windows", false},
                      ImageCase{"\\Device\\HarddiskVolume2\\WINDOWS\\SysWOW64\\adhelper.exe", "C:\\Windows", false},
                      ImageCase{"\\Device\\HarddiskVolume2\\Windows\\ad.exe", "c:\\windows\\", false},
                      ImageCase{"\\Device\\HarddiskVolume3\\WinNT\\Temp\\ad.exe", "D:\\WinNT", false},
                      ImageCase{"\\Device\\HarddiskVolume2\\WinNT\\Temp\\ad.exe", "D:\\WinNT", true},
                      ImageCase{"\\Device\\HarddiskVolume2\\Windows.old\\ad.exe", "C:\\Windows", true},
                      ImageCase{"\\Device\\HarddiskVolume2\\WindowsApps\\ad.exe", "C:\\Windows", true},
                      ImageCase{"\\Device\\HarddiskVolume2\\Ads\\Windows\\ad.exe", "C:\\Windows", true},
                      ImageCase{"\\Device\\Mup\\server\\Windows\\ad.exe", "C:\\Windows", true}));

TEST_F(CheckCycleTest, ANameThatOnlyResemblesASystemProcessIsTerminated) {
  desktop.AddProcess(61, {"\\Device\\HarddiskVolume2\\Ads\\svchost32.exe"});
  AddAd("pop", {.Process = 61});
  Run({WithProcess(CaptionRule("nothing"), "svchost32.exe", true)});
  EXPECT_FALSE(desktop.ProcessAlive(61));
}

TEST_F(CheckCycleTest, TerminateEndsTheProcessWithAllItsWindows) {
  const WindowHandle first = AddAd("one", {.OnClose = CloseReaction::Ignore});
  const WindowHandle second = AddAd("two", {.OnClose = CloseReaction::Ignore});
  const WindowHandle other = AddAd("three", {.Process = kOtherPid});
  Run({WithProcess(CaptionRule("nothing"), "adpop.exe", true)});
  EXPECT_FALSE(desktop.ProcessAlive(kAdPid));
  EXPECT_FALSE(desktop.Exists(first));
  EXPECT_FALSE(desktop.Exists(second));
  EXPECT_TRUE(desktop.Exists(other));
  // The texts were read before the process went.
  EXPECT_EQ(recorder.Records, (std::vector<Record>{{"two", "adpop.exe"}}));
}

TEST_F(CheckCycleTest, WindowThatIgnoresCloseGetsTheClickOnTheNextCycle) {
  const Rect bounds{100, 100, 500, 400};
  const WindowHandle ad = AddAd(
      "Stubborn ad", {.Bounds = bounds, .OnClose = CloseReaction::CloseOnClick, .ClickArea = {470, 105, 490, 125}});
  const TRuleInfo rule = ClickRule("Stubborn");
  const Point cursor{7, 9};
  desktop.SetCursorPos(cursor);

  Run({rule});
  EXPECT_TRUE(desktop.Exists(ad));
  EXPECT_EQ(desktop.Clicks(), 0);
  EXPECT_TRUE(recorder.Records.empty());
  EXPECT_EQ(cycle.LastClosedWnd(), ad);

  loop.RunFor(360);
  RunAgain();
  EXPECT_FALSE(desktop.Exists(ad));
  EXPECT_EQ(desktop.ClickPoints(), (std::vector<Point>{{480, 110}}));
  EXPECT_EQ(desktop.CursorPos(), cursor);
  // The click made it disappear: one record, and no close request to the dead handle.
  EXPECT_EQ(recorder.Records, (std::vector<Record>{{"Stubborn ad", "adpop.exe"}}));
  EXPECT_EQ(desktop.CloseSends(), 1);
  EXPECT_EQ(cycle.LastClosedWnd(), ad);
}

// The pointer goes back only once the system took the release; put back earlier, the
// release would land at the user's place.
TEST_F(CheckCycleTest, PointerStaysAtTheSpotWhileTheReleaseIsNotTaken) {
  const WindowHandle ad = AddAd("Stubborn ad", {.Bounds = {100, 100, 500, 400}, .OnClose = CloseReaction::Ignore});
  desktop.SetCursorPos({7, 9});
  desktop.ReleaseTaken = false;
  Run({ClickRule("Stubborn")});
  loop.RunFor(360);
  RunAgain();
  ASSERT_EQ(desktop.Clicks(), 1);
  EXPECT_TRUE(desktop.Exists(ad));
  EXPECT_EQ(desktop.CursorPos(), (Point{480, 110}));
}

TEST_F(CheckCycleTest, ClickThatChangesNothingIsFollowedByTheCloseRequest) {
  const WindowHandle ad = AddAd("Stubborn ad", {.OnClose = CloseReaction::Hide});
  const TRuleInfo rule = ClickRule("Stubborn");
  Run({rule});
  ASSERT_EQ(recorder.Records.size(), 1u);
  // Shown again, then found by the next cycle: the click misses, the close request hides it.
  desktop.SetVisible(ad, true);
  RunAgain();
  EXPECT_EQ(desktop.Clicks(), 1);
  EXPECT_EQ(desktop.CloseSends(), 2);
  EXPECT_FALSE(desktop.IsVisible(ad));
  EXPECT_EQ(recorder.Records, (std::vector<Record>{{"Stubborn ad", "adpop.exe"}, {"Stubborn ad", "adpop.exe"}}));
}

TEST_F(CheckCycleTest, ClickWaitsForTheSameWindowAgain) {
  TRuleInfo rule = CaptionRule("Stubborn");
  rule.MouseClk = true;
  const WindowHandle ad = AddAd("Stubborn", {.OnClose = CloseReaction::Ignore});
  const WindowHandle other = AddAd("Other", {.OnClose = CloseReaction::Ignore});
  Run({rule, CaptionRule("Other")});
  RunAgain();
  // The other window's action ran in between, so the stubborn one is not LastClosedWnd.
  EXPECT_EQ(desktop.Clicks(), 0);
  EXPECT_EQ(cycle.LastClosedWnd(), other);
  EXPECT_TRUE(desktop.Exists(ad));
}

// A block is recorded when the action changed the window: it is gone, or it was visible
// and is not any more. Three cycles each.
struct RecordCase {
  const char* Name;
  bool Visible;
  CloseReaction OnClose;
  int CloseDelayMs;
  std::size_t Records;
  friend void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.Name; }
};

const RecordCase kRecordCases[] = {
    {"VisibleClosed", true, CloseReaction::Close, 0, 1},
    {"VisibleClosedLater", true, CloseReaction::Close, 40, 1},
    {"VisibleHidden", true, CloseReaction::Hide, 0, 1},
    {"VisibleIgnores", true, CloseReaction::Ignore, 0, 0},
    {"HiddenClosed", false, CloseReaction::Close, 0, 1},
    {"HiddenClosedLater", false, CloseReaction::Close, 40, 1},
    {"HiddenIgnores", false, CloseReaction::Ignore, 0, 0},
    {"HiddenHides", false, CloseReaction::Hide, 0, 0},
    // Its program gets to the timed-out request after the cycle: recorded by a later one, once.
    {"BusyClosesLater", true, CloseReaction::Busy, 1500, 1},
    {"Hung", true, CloseReaction::Hang, 0, 0},
};

class RecordTable : public EngineFixture, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordTable, RecordsOnlyWhatTheActionChanged) {
  const RecordCase& c = GetParam();
  AddAd("广告 window", {.Visible = c.Visible, .OnClose = c.OnClose, .CloseDelayMs = c.CloseDelayMs});
  for (int i = 0; i < 3; ++i) {
    Run({CaptionRule("广告")});
    loop.RunFor(360);
  }
  EXPECT_EQ(recorder.Records.size(), c.Records);
}

INSTANTIATE_TEST_SUITE_P(Windows, RecordTable, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CheckCycleTest, WindowGoneBeforeTheActionIsNotRecorded) {
  const WindowHandle slow = AddAd("slow", {.CloseDelayMs = 30});
  const WindowHandle gone = AddAd("gone");
  // Destroyed by its owner while the cycle waits for the first window.
  loop.PostAfter(6, [&] { desktop.Destroy(gone); });
  Run({CaptionRule("slow"), CaptionRule("gone")});
  EXPECT_FALSE(desktop.Exists(slow));
  EXPECT_EQ(recorder.Records, (std::vector<Record>{{"slow", "adpop.exe"}}));
}

// After the close request the cycle pumps every 5 ms until 60 ms have passed on the clock,
// so a window that closes at 60 ms is recorded and one that closes at 61 ms is not; with
// Windows' 15.6 ms sleeps the wait ends after the first pump past 60 ms, not after eleven
// sleeps of 15.6 ms.
struct WaitCase {
  const char* Name;
  int TickUs;
  int RecordedDelayMs;  // closes this late and is still recorded
  int MissedDelayMs;    // closes this late and is not
  int LongestWaitMs;
};

const WaitCase kWaitCases[] = {
    {"ExactSleeps", 0, 60, 61, 60},
    {"WindowsTimerTicks", 15625, 60, 80, 64},
};

class CloseWaitTable : public EngineFixture, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(CloseWaitTable, CloseRequestIsWaitedForSixtyMillisecondsOnTheClock) {
  const WaitCase& c = GetParam();
  loop.SetTimerTickMicroseconds(c.TickUs);
  const WindowHandle edge = AddAd("edge", {.OnClose = CloseReaction::Close, .CloseDelayMs = c.RecordedDelayMs});
  const WindowHandle late = AddAd("late", {.OnClose = CloseReaction::Close, .CloseDelayMs = c.MissedDelayMs});
  std::int64_t start = loop.NowMs();
  Run({CaptionRule("edge")});
  EXPECT_FALSE(desktop.Exists(edge));
  EXPECT_LE(loop.NowMs() - start, c.LongestWaitMs);
  start = loop.NowMs();
  Run({CaptionRule("late")});
  EXPECT_LE(loop.NowMs() - start, c.LongestWaitMs);
  EXPECT_TRUE(desktop.Exists(late));
  EXPECT_EQ(recorder.Records, (std::vector<Record>{{"edge", "adpop.exe"}}));
  loop.RunFor(c.MissedDelayMs);
  EXPECT_FALSE(desktop.Exists(late));
}

INSTANTIATE_TEST_SUITE_P(Sleeps, CloseWaitTable, ::testing::ValuesIn(kWaitCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A program that takes 200 ms to answer the close request and goes 30 ms after: the wait
// counts from the answer, so the same cycle records it.
TEST_F(CheckCycleTest, CloseWaitStartsWhenTheAnswerComes) {
  loop.SetTimerTickMicroseconds(15625);
  const WindowHandle slow = AddAd("slow answer", {.CloseDelayMs = 30, .AnswerDelayMs = 200});
  const std::int64_t start = loop.NowMs();
  Run({CaptionRule("slow")});
  EXPECT_FALSE(desktop.Exists(slow));
  EXPECT_EQ(recorder.Records, (std::vector<Record>{{"slow answer", "adpop.exe"}}));
  EXPECT_LE(loop.NowMs() - start, 200 + 60 + 16);
}

// What the watch records after the cycle that sent the close request: a window that goes
// within five seconds of it, once, credited to the rule that acted on it; nothing later.
// The first cycle's second rule closes another pop-up after it, and the later cycles walk
// no rule (RuleStays: the same rules), so only the watch can record.
struct LateCloseCase {
  const char* Name;
  SimWindowOptions Window;
  bool RuleStays;
  std::size_t Records;
  friend void PrintTo(const LateCloseCase& c, std::ostream* os) { *os << c.Name; }
};

const LateCloseCase kLateCloseCases[] = {
    {"AnsweredGoes200MsLater", {.CloseDelayMs = 200}, false, 1},
    {"AnsweredGoesTwoSecondsLater", {.CloseDelayMs = 2000}, false, 1},
    {"AnsweredNeverGoes", {.OnClose = CloseReaction::Ignore}, false, 0},
    {"TimedOutGoesThreeAndAHalfSecondsLater", {.OnClose = CloseReaction::Busy, .CloseDelayMs = 3500}, false, 1},
    {"TimedOutGoesFourAndAHalfSecondsLater", {.OnClose = CloseReaction::Busy, .CloseDelayMs = 4500}, false, 1},
    {"TimedOutGoesSevenSecondsLater", {.OnClose = CloseReaction::Busy, .CloseDelayMs = 7000}, false, 0},
    {"TimedOutGoesAMinuteLater", {.OnClose = CloseReaction::Busy, .CloseDelayMs = 60000}, false, 0},
    // Tried again after its back-off, it goes during the retry: that records it, the watch
    // of the first request does not record it again.
    {"TimedOutGoesDuringTheRetry", {.OnClose = CloseReaction::Busy, .CloseDelayMs = 2500}, true, 1},
};

class LateCloseTable : public EngineFixture, public ::testing::WithParamInterface<LateCloseCase> {};

TEST_P(LateCloseTable, RecordsWhatGoesWithinFiveSecondsOnceWithItsRule) {
  const LateCloseCase& c = GetParam();
  AddAd("other pop-up");
  SimWindowOptions window = c.Window;
  window.Caption = "广告 late";
  const WindowHandle ad = AddAd(window.Caption, window);
  const auto acting =
      std::make_shared<const std::vector<TRuleInfo>>(std::vector<TRuleInfo>{CaptionRule("广告"), CaptionRule("other")});
  const auto none = std::make_shared<const std::vector<TRuleInfo>>();
  ASSERT_FALSE(cycle.CheckPopups(acting, context).RecordFailed);
  loop.StartTimer(360, [&] { cycle.CheckPopups(c.RuleStays ? acting : none, context); });
  loop.RunFor(65000);
  if (desktop.Exists(ad)) desktop.Destroy(ad);  // the user ends it
  loop.RunFor(1000);

  std::vector<Record> expected{{"other pop-up", "adpop.exe"}};
  std::vector<std::size_t> indexes{1};
  std::vector<std::string> rules{"other"};
  if (c.Records == 1) {
    expected.push_back({"广告 late", "adpop.exe"});
    indexes.push_back(0);
    rules.push_back("广告");
  }
  EXPECT_EQ(recorder.Records, expected);
  EXPECT_EQ(recorder.RuleIndexes, indexes);
  EXPECT_EQ(recorder.RuleCaptions, rules);
  EXPECT_FALSE(cycle.Watching());
}

INSTANTIATE_TEST_SUITE_P(Windows, LateCloseTable, ::testing::ValuesIn(kLateCloseCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CheckCycleTest, ClickIsWaitedForSixtyFiveMillisecondsOnTheClock) {
  loop.SetTimerTickMicroseconds(15625);
  const WindowHandle ad = AddAd("Stubborn", {.OnClose = CloseReaction::Ignore});
  const TRuleInfo rule = ClickRule("Stubborn");
  Run({rule});
  loop.RunFor(360);
  const std::int64_t start = loop.NowMs();
  RunAgain();
  EXPECT_EQ(desktop.Clicks(), 1);
  EXPECT_TRUE(desktop.Exists(ad));
  // The click changed nothing, so the close request follows once its wait is over.
  ASSERT_EQ(desktop.Messages().size(), 2u);
  const std::int64_t clickWait = desktop.Messages().back().AtMs - start;
  EXPECT_GE(clickWait, 65);
  EXPECT_LE(clickWait, 65 + 16);
}

TEST_F(CheckCycleTest, HungWindowCostsAboutOneSecond) {
  AddAd("hung", {.OnClose = CloseReaction::Hang});
  const std::int64_t start = loop.NowMs();
  Run({CaptionRule("hung")});
  const std::int64_t spent = loop.NowMs() - start;
  EXPECT_GE(spent, 1000);
  EXPECT_LE(spent, 1000 + 10 + 11 * 5);
  EXPECT_TRUE(recorder.Records.empty());
}

TEST_F(CheckCycleTest, InstallerWizardIsCancelledAndConfirmedWithoutRecord) {
  const std::string caption = "Embarcadero RAD Studio 2010 - InstallAware Wizard";
  const WindowHandle wizard = desktop.AddWindow({.Caption = caption, .ClassName = "TPoolTemplate"});
  const WindowHandle cancel = desktop.AddWindow({.Caption = "Cancel", .ClassName = "Button", .Parent = wizard});
  const WindowHandle dialog = desktop.AddWindow({.Caption = caption, .ClassName = "#32770"});
  const WindowHandle yes = desktop.AddWindow({.Caption = "&Yes", .ClassName = "Button", .Parent = dialog});
  const std::int64_t start = loop.NowMs();
  Run({});
  ASSERT_EQ(desktop.Messages().size(), 4u);
  const auto& m = desktop.Messages();
  EXPECT_EQ((std::vector<WindowHandle>{m[0].Window, m[1].Window, m[2].Window, m[3].Window}),
            (std::vector<WindowHandle>{cancel, cancel, yes, yes}));
  EXPECT_EQ((std::vector<unsigned>{m[0].Message, m[1].Message, m[2].Message, m[3].Message}),
            (std::vector<unsigned>{kWmLButtonDown, kWmLButtonUp, kWmLButtonDown, kWmLButtonUp}));
  EXPECT_EQ(m[2].AtMs - m[1].AtMs, 500);
  EXPECT_EQ(loop.NowMs() - start, 500);
  EXPECT_TRUE(recorder.Records.empty());
  EXPECT_EQ(cycle.LastClosedWnd(), 0u);
}

TEST_F(CheckCycleTest, ChatBrowserIsPostedCloseWithoutWaiting) {
  const WindowHandle browser = desktop.AddWindow({.Caption = "TOM-Skype (TM)", .ClassName = "TBrowserBaseForm"});
  const std::int64_t start = loop.NowMs();
  Run({});
  EXPECT_EQ(loop.NowMs(), start);
  ASSERT_EQ(desktop.Messages().size(), 1u);
  EXPECT_TRUE(desktop.Messages()[0].Posted);
  loop.PumpPending();
  EXPECT_FALSE(desktop.Exists(browser));
  EXPECT_TRUE(recorder.Records.empty());
}

TEST_F(CheckCycleTest, RecordFailureEndsTheCycle) {
  AddAd("first");
  const WindowHandle second = AddAd("second");
  desktop.AddWindow({.Caption = "TOM-Skype (TM)", .ClassName = "TBrowserBaseForm"});
  recorder.Fail = true;
  const CycleResult result = Run({CaptionRule("first"), CaptionRule("second")});
  EXPECT_TRUE(result.RecordFailed);
  EXPECT_FALSE(result.Error.empty());
  EXPECT_TRUE(desktop.Exists(second));
  EXPECT_EQ(desktop.Messages().size(), 1u);  // neither the second rule nor the special case ran
  EXPECT_EQ(cycle.LastClosedWnd(), 0u);
  EXPECT_FALSE(cycle.Running());

  recorder.Fail = false;
  EXPECT_FALSE(RunAgain().RecordFailed);
  EXPECT_FALSE(desktop.Exists(second));
}

TEST_F(CheckCycleTest, TickDuringARunningCycleIsSkipped) {
  AddAd("hung", {.OnClose = CloseReaction::Hang});
  AddAd("quick");
  rules =
      std::make_shared<const std::vector<TRuleInfo>>(std::vector<TRuleInfo>{CaptionRule("hung"), CaptionRule("quick")});
  int ticks = 0;
  int skipped = 0;
  bool sawRunning = false;
  loop.StartTimer(360, [&] {
    ++ticks;
    sawRunning = sawRunning || cycle.Running();
    if (cycle.CheckPopups(rules, context).Skipped) ++skipped;
  });
  loop.RunFor(360);
  EXPECT_GE(ticks, 2);
  EXPECT_GE(skipped, 1);
  EXPECT_TRUE(sawRunning);
  EXPECT_EQ(recorder.Records, (std::vector<Record>{{"quick", "adpop.exe"}}));
  EXPECT_FALSE(cycle.Running());
}

TEST_F(CheckCycleTest, RulesReplacedInsideAPumpDoNotDisturbTheRunningCycle) {
  AddAd("one");
  AddAd("two");
  std::vector<TRuleInfo> many;
  for (int i = 0; i < 50; ++i) many.push_back(CaptionRule("filler " + std::to_string(i)));
  many.push_back(CaptionRule("one"));
  many.push_back(CaptionRule("two"));
  rules = std::make_shared<const std::vector<TRuleInfo>>(many);
  // The first pump of the first closing action drops the only other reference.
  loop.Post([&] { rules = std::make_shared<const std::vector<TRuleInfo>>(std::vector<TRuleInfo>{CaptionRule("x")}); });
  cycle.CheckPopups(rules, context);
  EXPECT_EQ(rules->size(), 1u);
  EXPECT_EQ(recorder.Records, (std::vector<Record>{{"one", "adpop.exe"}, {"two", "adpop.exe"}}));
}

}  // namespace
}  // namespace quellox::testing
