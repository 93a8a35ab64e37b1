#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "EngineFixture.h"
#include "engine/RuleMatcher.h"

namespace quellox::testing {
namespace {

using SnapshotTest = EngineFixture;

TEST_F(SnapshotTest, ListsCaptionedWindowsInZOrderWithoutTheMainWindow) {
  desktop.AddProcess(50, {.ImageDevicePath = "\\Device\\HarddiskVolume2\\admin.exe", .CanOpen = false});
  const WindowHandle bottom = AddAd("bottom", {.AtBottom = true});
  const WindowHandle noClass = AddAd("no class", {.ClassName = ""});
  AddAd("");
  const WindowHandle hidden = AddAd("hidden", {.ClassName = "H", .Bounds = {0, 0, 10, 20}, .Visible = false});
  const WindowHandle locked = AddAd("locked", {.Process = 50});
  snapshot.SnapshotWindows(context.MainWindow);

  EXPECT_EQ(snapshot.CapList(), (std::vector<TWinCap>{{"locked", "", locked},
                                                      {"hidden", "adpop.exe", hidden},
                                                      {"no class", "adpop.exe", noClass},
                                                      {"添加规则", "Quellox.exe", context.EditorWindow},
                                                      {"bottom", "adpop.exe", bottom}}));
  EXPECT_EQ(snapshot.ClsList(), (std::vector<TWinCls>{{"SimWindow", "400*300", "", locked},
                                                      {"H", "10*20", "adpop.exe", hidden},
                                                      {"TFrmNewItem", "400*300", "Quellox.exe", context.EditorWindow},
                                                      {"SimWindow", "400*300", "adpop.exe", bottom}}));
}

TEST_F(SnapshotTest, CaptionsAreReadWith254Characters) {
  AddAd(std::string(300, 'a'));
  snapshot.SnapshotWindows(context.MainWindow);
  EXPECT_EQ(snapshot.CapList().front().Caption, std::string(254, 'a'));
}

TEST_F(SnapshotTest, ProcessesAreOpenedOncePerWindow) {
  for (int i = 0; i < 20; ++i) AddAd("ad " + std::to_string(i));
  snapshot.SnapshotWindows(context.MainWindow);
  const std::int64_t first = desktop.ProcessOpens();
  EXPECT_EQ(first, 21);  // the editor and the ads
  for (int i = 0; i < 5; ++i) snapshot.SnapshotWindows(context.MainWindow);
  EXPECT_EQ(desktop.ProcessOpens(), first);
  AddAd("new one");
  snapshot.SnapshotWindows(context.MainWindow);
  EXPECT_EQ(desktop.ProcessOpens(), first + 1);
}

// With no rule that matches by process, no process is opened for the lists; a name asked
// for is read once. A look that wants the names after all reads every window again.
TEST_F(SnapshotTest, ProcessNamesOnDemandAreReadWhenAskedOnceAndForAllWhenWantedAgain) {
  const WindowHandle first = AddAd("first");
  AddAd("second");
  snapshot.SnapshotWindows(context.MainWindow, nullptr, ProcessNames::OnDemand);
  EXPECT_EQ(desktop.ProcessOpens(), 0);
  EXPECT_EQ(snapshot.CapList().front(), (TWinCap{"second", "", snapshot.CapList().front().Handle}));

  EXPECT_EQ(snapshot.ProcessName(first), "adpop.exe");
  EXPECT_EQ(snapshot.ProcessName(first), "adpop.exe");
  EXPECT_EQ(desktop.ProcessOpens(), 1);

  const WindowHandle third = AddAd("third");
  snapshot.NoteEventWindow(third);
  snapshot.RefreshEventWindows(context.MainWindow, nullptr, ProcessNames::OnDemand);
  EXPECT_EQ(desktop.ProcessOpens(), 1);
  snapshot.RefreshEventWindows(context.MainWindow, nullptr, ProcessNames::Read);
  WindowSnapshot plain(desktop, facts, SnapshotCache::Off);
  plain.SnapshotWindows(context.MainWindow);
  EXPECT_EQ(snapshot.CapList(), plain.CapList());
  EXPECT_EQ(snapshot.ClsList(), plain.ClsList());
}

// A refresh without process names leaves lists that a rule by process cannot use: once
// such a rule comes, the next look reads every name, also of the windows new since.
TEST_F(SnapshotTest, ARefreshWithoutNamesMakesTheNextLookThatWantsThemReadThemAll) {
  AddAd("old");
  snapshot.SnapshotWindows(context.MainWindow, nullptr, ProcessNames::Read);
  const WindowHandle fresh = AddAd("fresh");
  snapshot.NoteEventWindow(fresh);
  snapshot.RefreshEventWindows(context.MainWindow, nullptr, ProcessNames::OnDemand);
  ASSERT_EQ(snapshot.CapList().front(), (TWinCap{"fresh", "", fresh}));
  snapshot.RefreshEventWindows(context.MainWindow, nullptr, ProcessNames::Read);
  EXPECT_EQ(snapshot.CapList().front(), (TWinCap{"fresh", "adpop.exe", fresh}));
}

TEST_F(SnapshotTest, ProcessNameThatCouldNotBeReadIsReadAgain) {
  desktop.AddProcess(50, {.ImageDevicePath = "\\Device\\HarddiskVolume2\\late.exe", .CanOpen = false});
  const WindowHandle window = AddAd("late", {.Process = 50});
  snapshot.SnapshotWindows(context.MainWindow);
  EXPECT_EQ(snapshot.CapList().front(), (TWinCap{"late", "", window}));
  desktop.AddProcess(50, {.ImageDevicePath = "\\Device\\HarddiskVolume2\\late.exe"});
  snapshot.SnapshotWindows(context.MainWindow);
  EXPECT_EQ(snapshot.CapList().front(), (TWinCap{"late", "late.exe", window}));
}

// After the first sight of a window, a snapshot reads only the Z-order walk and the
// captions, and the sizes of windows whose class it is asked about.
TEST_F(SnapshotTest, SteadySnapshotReadsOnlyTheWalkTheCaptionsAndTheSizesAskedFor) {
  for (int i = 0; i < 20; ++i) AddAd("ad " + std::to_string(i), {.ClassName = i % 10 ? "Plain" : "Sized"});
  const ClassNameSet sized{"Sized"};
  snapshot.SnapshotWindows(context.MainWindow, &sized);
  desktop.ResetCounters();
  snapshot.SnapshotWindows(context.MainWindow, &sized);
  // The walk, 21 captions (the main window's is not read), 2 rectangles.
  EXPECT_EQ(desktop.PortCalls(), 1 + 21 + 2);
  for (const TWinCls& entry : snapshot.ClsList()) {
    EXPECT_EQ(entry.SizeText, entry.ClassName == "Sized" ? "400*300" : "") << entry.ClassName;
  }

  // A new window: its class, process id and image once.
  AddAd("new one");
  desktop.ResetCounters();
  snapshot.SnapshotWindows(context.MainWindow, &sized);
  EXPECT_EQ(desktop.PortCalls(), 1 + 22 + 2 + 3);
}

template <typename Entry>
std::vector<Entry> ByHandle(std::vector<Entry> list) {
  std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.Handle < b.Handle; });
  return list;
}

std::vector<std::string> Captions(const std::vector<TWinCap>& list) {
  std::vector<std::string> captions;
  for (const TWinCap& entry : list) captions.push_back(entry.Caption);
  return captions;
}

// After window events a refresh reads only the windows they named: a new one goes on top,
// a renamed one keeps its place, one without a caption now leaves; the rest stay as the
// last full snapshot read them, until the next one.
TEST_F(SnapshotTest, RefreshReadsOnlyTheWindowsThatEventsNamed) {
  const WindowHandle emptied = AddAd("emptied");
  const WindowHandle quiet = AddAd("quiet");
  const WindowHandle renamed = AddAd("renamed");
  for (int i = 0; i < 50; ++i) AddAd("plain " + std::to_string(i), {.AtBottom = true});
  snapshot.SnapshotWindows(context.MainWindow);

  desktop.SetCaption(renamed, "renamed again");
  snapshot.NoteEventWindow(renamed);
  desktop.SetCaption(quiet, "quiet, renamed unreported");
  const WindowHandle fresh = AddAd("fresh");
  snapshot.NoteEventWindow(fresh);
  snapshot.NoteEventWindow(fresh);  // created, then shown
  desktop.SetCaption(emptied, "");
  snapshot.NoteEventWindow(emptied);
  snapshot.NoteEventWindow(context.MainWindow);  // our own window stays out, as in a full look
  desktop.ResetCounters();
  snapshot.RefreshEventWindows(context.MainWindow);

  // Three captions; the renamed window's size, which may have changed with its show; the
  // new window's class, process id, image and size. No walk.
  EXPECT_EQ(desktop.PortCalls(), 3 + 1 + 4);
  std::vector<std::string> captions = Captions(snapshot.CapList());
  captions.resize(4);
  EXPECT_EQ(captions, (std::vector<std::string>{"fresh", "renamed again", "quiet", "添加规则"}));
  EXPECT_EQ(snapshot.CapList().front(), (TWinCap{"fresh", "adpop.exe", fresh}));
  EXPECT_EQ(snapshot.ClsList().front(), (TWinCls{"SimWindow", "400*300", "adpop.exe", fresh}));
  EXPECT_EQ(snapshot.CapList().size(), 54u);
  for (const TWinCap& entry : snapshot.CapList()) EXPECT_NE(entry.Handle, context.MainWindow);

  // Nothing named since: nothing read.
  desktop.ResetCounters();
  snapshot.RefreshEventWindows(context.MainWindow);
  EXPECT_EQ(desktop.PortCalls(), 0);

  snapshot.SnapshotWindows(context.MainWindow);
  EXPECT_EQ(Captions(snapshot.CapList())[2], "quiet, renamed unreported");
}

TEST_F(SnapshotTest, RefreshBeforeAnyFullSnapshotTakesOne) {
  AddAd("ad");
  snapshot.RefreshEventWindows(context.MainWindow);
  EXPECT_EQ(Captions(snapshot.CapList()), (std::vector<std::string>{"ad", "添加规则"}));
}

TEST_F(SnapshotTest, AForgottenWindowIsNotOfferedAgainUntilTheNextFullSnapshot) {
  const WindowHandle hidden = AddAd("hidden");
  snapshot.SnapshotWindows(context.MainWindow);
  desktop.SetVisible(hidden, false);
  snapshot.Forget(hidden);
  snapshot.RefreshEventWindows(context.MainWindow);
  EXPECT_EQ(Captions(snapshot.CapList()), (std::vector<std::string>{"添加规则"}));
  EXPECT_EQ(snapshot.ClsList().size(), 1u);
  snapshot.SnapshotWindows(context.MainWindow);
  EXPECT_EQ(Captions(snapshot.CapList()), (std::vector<std::string>{"hidden", "添加规则"}));
}

// Where every new and renamed window is reported, a refresh lists the windows a full
// snapshot lists, with the same facts, but for the windows destroyed since (no event says
// so): they stay until the next full snapshot, and closing one does nothing. The order may
// differ for a window that got its caption after it appeared: the refresh puts it on top.
TEST_F(SnapshotTest, RefreshAfterReportedChangesListsWhatAFullSnapshotListsButTheDestroyed) {
  WindowSnapshot full(desktop, facts);
  std::mt19937 random(4242);
  std::vector<WindowHandle> live;
  snapshot.SnapshotWindows(context.MainWindow);
  for (int step = 0; step < 300; ++step) {
    const int action = static_cast<int>(random() % 5);
    if (step % 25 == 0) snapshot.SnapshotWindows(context.MainWindow);
    if (action <= 1 || live.empty()) {
      live.push_back(
          AddAd(random() % 4 ? "w" + std::to_string(step) : "", {.Process = random() % 2 ? kAdPid : kOtherPid}));
      snapshot.NoteEventWindow(live.back());
    } else {
      const WindowHandle window = live[random() % live.size()];
      if (action == 2) {
        desktop.Destroy(window);
        std::erase(live, window);
      } else {
        desktop.SetCaption(window, random() % 3 ? "c" + std::to_string(step) : "");
        snapshot.NoteEventWindow(window);
      }
    }
    snapshot.RefreshEventWindows(context.MainWindow);
    full.SnapshotWindows(context.MainWindow);
    std::vector<TWinCap> caps = snapshot.CapList();
    std::vector<TWinCls> classes = snapshot.ClsList();
    std::erase_if(caps, [&](const TWinCap& entry) { return !desktop.Exists(entry.Handle); });
    std::erase_if(classes, [&](const TWinCls& entry) { return !desktop.Exists(entry.Handle); });
    ASSERT_EQ(ByHandle(caps), ByHandle(full.CapList())) << "step " << step;
    ASSERT_EQ(ByHandle(classes), ByHandle(full.ClsList())) << "step " << step;
  }
}

// Rules against a desktop that keeps changing: what the cheap snapshot and the compiled
// matcher find is what the plain walk finds over a snapshot that reads everything; with
// rules that match by process, and without them (then no process name is read).
TEST_F(SnapshotTest, CheapSnapshotFindsWhatTheFullOneFinds) {
  for (const bool byProcess : {true, false}) {
    SCOPED_TRACE(byProcess ? "rules by process" : "no rule by process");
    WindowSnapshot full(desktop, facts, SnapshotCache::Off);
    std::mt19937 random(777);
    const char* const kClasses[] = {"A", "B", "TFrmNewItem"};
    const char* const kWords[] = {"广告", "ad", "pop", "w"};
    auto rules = std::make_shared<std::vector<TRuleInfo>>();
    for (int i = 0; i < 60; ++i) {
      TRuleInfo rule;
      if (i % 3 == 0) {
        rule.Caption = "*";
        rule.ClassName = kClasses[random() % 3];
        rule.SizeText = random() % 2 ? "400*300" : "10*10";
      } else {
        rule.Caption = std::string(kWords[random() % 4]) + std::to_string(random() % 10);
      }
      if (byProcess && i % 5 == 0) {
        rule.ProcName = random() % 2 ? "adpop.exe" : "notepad.exe";
        rule.ForceTerminate = true;
      }
      rules->push_back(rule);
    }
    const std::shared_ptr<const std::vector<TRuleInfo>> ruleSet = rules;
    RuleMatcher matcher;
    std::vector<WindowHandle> live;
    for (int step = 0; step < 300; ++step) {
      const int action = static_cast<int>(random() % 6);
      if (action <= 1 || live.empty()) {
        live.push_back(AddAd(std::string(kWords[random() % 4]) + std::to_string(random() % 10),
                             {.ClassName = kClasses[random() % 3], .Process = random() % 2 ? kAdPid : kOtherPid}));
      } else {
        const WindowHandle window = live[random() % live.size()];
        if (action == 2) {
          desktop.Destroy(window);
          std::erase(live, window);
        } else if (action == 3) {
          desktop.SetCaption(window, std::string(kWords[random() % 4]) + std::to_string(random() % 10));
        } else if (action == 4) {
          desktop.SetBounds(window, random() % 2 ? Rect{0, 0, 10, 10} : Rect{100, 100, 500, 400});
        } else {
          desktop.BringToTop(window);
        }
      }
      const ProcessNames names = matcher.MatchesByProcess(ruleSet) ? ProcessNames::Read : ProcessNames::OnDemand;
      EXPECT_EQ(names == ProcessNames::Read, byProcess);
      snapshot.SnapshotWindows(context.MainWindow, &matcher.SizeClasses(ruleSet), names);
      full.SnapshotWindows(context.MainWindow);
      ASSERT_EQ(matcher.MatchRules(ruleSet, snapshot.CapList(), snapshot.ClsList()),
                ReferenceMatchRules(*ruleSet, full.CapList(), full.ClsList()))
          << "step " << step;
    }
  }
}

// Windows come and go, change captions, move and change processes; the cached snapshot
// must always list exactly what a fresh one does.
TEST_F(SnapshotTest, CachedEqualsUncachedWhileTheDesktopChanges) {
  WindowSnapshot uncached(desktop, facts, SnapshotCache::Off);
  std::mt19937 random(12345);
  std::vector<WindowHandle> live;
  for (int step = 0; step < 300; ++step) {
    const int action = static_cast<int>(random() % 6);
    const ProcessId pid = random() % 2 ? kAdPid : kOtherPid;
    if (action <= 1 || live.empty()) {
      live.push_back(AddAd(random() % 4 ? "w" + std::to_string(step) : "", {.Process = pid}));
    } else {
      const WindowHandle window = live[random() % live.size()];
      if (action == 2) {
        desktop.Destroy(window);
        std::erase(live, window);
      } else if (action == 3) {
        desktop.SetCaption(window, random() % 3 ? "c" + std::to_string(step) : "");
      } else if (action == 4) {
        desktop.BringToTop(window);
      } else {
        desktop.TerminateProcess(pid);
        desktop.AddProcess(pid, {.ImageDevicePath = "\\Device\\HarddiskVolume2\\v" + std::to_string(step) + ".exe"});
        std::erase_if(live, [&](WindowHandle w) { return !desktop.Exists(w); });
      }
    }
    snapshot.SnapshotWindows(context.MainWindow);
    uncached.SnapshotWindows(context.MainWindow);
    ASSERT_EQ(snapshot.CapList(), uncached.CapList()) << "step " << step;
    ASSERT_EQ(snapshot.ClsList(), uncached.ClsList()) << "step " << step;
  }
}

}  // namespace
}  // namespace quellox::testing
