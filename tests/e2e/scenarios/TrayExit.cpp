// Leaving the program through the tray menu.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver/ScenarioFixture.h"
#include "driver/Screenshot.h"
#include "driver/Tray.h"
#include "driver/WindowFinder.h"

namespace quellox::e2e {
namespace {

using TrayExitTest = ScenarioTest;

TEST_F(TrayExitTest, ExitEndsTheProcessAndWritesNothing) {
  MarkFirstRunDone();
  Session().WritePublicRules({"广告||||0|0|12|12"});
  Session().WritePrivateRules({"我的||||0|0|12|12", "*|Cls|400*300||0|0|12|12"}, "150101");
  // Taken before the program starts, so a write during startup also shows up in the comparison at
  // the end.
  const std::string privateBefore = Session().ReadFile(kPrivateDataFile);
  Process* quellox = Session().Start();
  ASSERT_NE(quellox, nullptr);
  ASSERT_NE(Session().WaitForMainWindow(quellox->Pid()), nullptr);

  HWND menu = OpenTrayMenu(quellox->Pid(), Millis{10000});
  ASSERT_NE(menu, nullptr) << "the tray menu did not open";
  // A menu window is shown a moment before it is painted.
  const RECT menuRect = ScreenRect(menu);
  // EXPECT rather than ASSERT: if the menu stays blank for 3 seconds, the screenshot is still
  // saved and the exit still tried.
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] {
    const Pixels pixels = CaptureScreen(menuRect);
    // One pixel unlike the first counts as painted; a single flat colour polls again. An empty
    // capture gives false without reading Bgra[0].
    return std::any_of(pixels.Bgra.begin(), pixels.Bgra.end(), [&](uint32_t pixel) { return pixel != pixels.Bgra[0]; });
  })) << "the menu was not painted";
  SaveScreenshot("tray-menu");
  ASSERT_TRUE(ChooseMenuItem(menu, L"退出"));
  EXPECT_EQ(quellox->WaitForExit(Millis{10000}), 0u);
  // Read after the wait for exit, so that a write made while shutting down is caught too.
  EXPECT_EQ(Session().ReadFile(kPrivateDataFile), privateBefore);
}

}  // namespace
}  // namespace quellox::e2e
