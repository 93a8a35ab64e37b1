// Windows a rule finds but must not act on, or cannot act on for now: the rule passes over
// them to the next window it names, and the pointer stays where the user left it.
#include <gtest/gtest.h>

#include <functional>

#include "EngineFixture.h"
#include "engine/RulePolicy.h"

namespace quellox::testing {
namespace {

constexpr ProcessId kAdminPid = 50;
constexpr ProcessId kHungPid = 51;
constexpr ProcessId kBrowserPid = 52;
constexpr int kTickUs = 15625;

struct Scene {
  std::vector<WindowHandle> Stay;  // still there at the end
  std::vector<WindowHandle> Go;    // gone by the end, each recorded once
};

struct PassOverCase {
  const char* Name;
  std::function<Scene(SimDesktop&, SimEventLoop&)> Make;
  TRuleInfo Rule;
  int RunMs;             // 360 ms ticks for this long
  int MostPointerMoves;  // over the whole run
  friend void PrintTo(const PassOverCase& c, std::ostream* os) { *os << c.Name; }
};

TRuleInfo Public(TRuleInfo rule) {
  rule.IsPublic = true;
  return rule;
}

const PassOverCase kCases[] = {
    // A program with higher rights refuses the upper one; the lower one goes on the first tick.
    {"RefusedWindowAboveAClosableOne",
     [](SimDesktop& desktop, SimEventLoop&) {
       const WindowHandle two = desktop.AddWindow({.Caption = "xx广告 two", .Process = kAdPid});
       const WindowHandle one = desktop.AddWindow({.Caption = "xx广告 one", .Process = kAdminPid});
       return Scene{{one}, {two}};
     },
     CaptionRule("xx广告"), 800, 0},
    // A hung program costs its second once; then the rule passes over it while it waits.
    {"HungWindowAboveAClosableOne",
     [](SimDesktop& desktop, SimEventLoop&) {
       const WindowHandle two = desktop.AddWindow({.Caption = "xx广告 two", .Process = kAdPid});
       const WindowHandle one =
           desktop.AddWindow({.Caption = "xx广告 one", .Process = kHungPid, .OnClose = CloseReaction::Hang});
       return Scene{{one}, {two}};
     },
     CaptionRule("xx广告"), 2500, 0},
    // A pop-up that ignores the close request and the click, counting down in its caption
    // every second: the click comes after each back-off (0, 2, 6, 14, 30 s), not every second.
    {"CountdownInTheCaption",
     [](SimDesktop& desktop, SimEventLoop& loop) {
       const WindowHandle ad =
           desktop.AddWindow({.Caption = "广告 30", .Process = kAdPid, .OnClose = CloseReaction::Ignore});
       for (int left = 29; left >= 1; --left) {
         loop.PostAfter((30 - left) * 1000,
                        [&desktop, ad, left] { desktop.SetCaption(ad, "广告 " + std::to_string(left)); });
       }
       return Scene{{ad}, {}};
     },
     ClickRule("广告"), 30000, 2 * 5},
    // Chromium in full screen drops its sizing border and caption bar; it is still the
    // browser's own window with every tab, which a public caption rule leaves alone.
    {"FullScreenProtectedBrowser",
     [](SimDesktop& desktop, SimEventLoop&) {
       const WindowHandle ad = desktop.AddWindow({.Caption = "热点新闻 弹窗", .Process = kAdPid, .Shape = {}});
       const WindowHandle browser =
           desktop.AddWindow({.Caption = "热点新闻 - Google Chrome", .Process = kBrowserPid, .Shape = {}});
       return Scene{{browser}, {ad}};
     },
     Public(CaptionRule("热点新闻")), 400, 0},
    // Our own message box is captioned "Quellox": a public rule naming it passes over it to
    // the advertisement below.
    {"PublicRuleNamingOurOwnBox",
     [](SimDesktop& desktop, SimEventLoop&) {
       const WindowHandle ad = desktop.AddWindow({.Caption = "Quellox 广告版", .Process = kAdPid});
       const WindowHandle box = desktop.AddWindow(
           {.Caption = "Quellox", .ClassName = "#32770", .Process = kOwnPid, .Shape = {.Owned = true}});
       return Scene{{box}, {ad}};
     },
     Public(CaptionRule("Quellox")), 400, 0},
};

class PassOverTable : public EngineFixture, public ::testing::WithParamInterface<PassOverCase> {
 protected:
  PassOverTable() {
    loop.SetTimerTickMicroseconds(kTickUs);
    desktop.AddProcess(kAdminPid,
                       {.ImageDevicePath = "\\Device\\HarddiskVolume2\\Admin\\admintool.exe", .Elevated = true});
    desktop.AddProcess(kHungPid, {.ImageDevicePath = "\\Device\\HarddiskVolume2\\Apps\\hungapp.exe"});
    desktop.AddProcess(kBrowserPid, {"\\Device\\HarddiskVolume2\\Chrome\\chrome.exe"});
    context.Choices = std::make_shared<ProgramChoices>();
  }
};

TEST_P(PassOverTable, TheRuleGoesOnToTheNextWindowItNames) {
  const PassOverCase& c = GetParam();
  const Scene scene = c.Make(desktop, loop);
  std::vector<Record> goneRecords;
  for (const WindowHandle window : scene.Go) goneRecords.push_back({desktop.WindowText(window, 254), "adpop.exe"});
  rules = std::make_shared<const std::vector<TRuleInfo>>(std::vector<TRuleInfo>{c.Rule});
  loop.StartTimer(360, [&] { cycle.CheckPopups(rules, context); });
  loop.RunFor(c.RunMs);

  for (const WindowHandle window : scene.Stay) EXPECT_TRUE(desktop.Exists(window)) << window;
  for (const WindowHandle window : scene.Go) EXPECT_FALSE(desktop.Exists(window)) << window;
  EXPECT_EQ(recorder.Records, goneRecords);
  EXPECT_LE(desktop.PointerMoves(), c.MostPointerMoves);
  EXPECT_EQ(desktop.PointerMoves(), 2 * desktop.Clicks());
}

INSTANTIATE_TEST_SUITE_P(Windows, PassOverTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quellox::testing
