#include <gtest/gtest.h>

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

// Rules against a desktop that keeps changing: what the cheap snapshot and the compiled
// matcher find is what the plain walk finds over a snapshot that reads everything.
TEST_F(SnapshotTest, CheapSnapshotFindsWhatTheFullOneFinds) {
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
    if (i % 5 == 0) {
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
    snapshot.SnapshotWindows(context.MainWindow, &matcher.SizeClasses(ruleSet));
    full.SnapshotWindows(context.MainWindow);
    ASSERT_EQ(matcher.MatchRules(ruleSet, snapshot.CapList(), snapshot.ClsList()),
              ReferenceMatchRules(*ruleSet, full.CapList(), full.ClsList()))
        << "step " << step;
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
