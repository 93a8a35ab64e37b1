// The desktop adapter against real windows of quellox_popup.exe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <vector>

#include "PopupProcess.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/Win32Desktop.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {
namespace {

using test::PopupProcess;

constexpr const char* kAdCaption = "今日特价 Hot deal";

bool WindowExists(WindowHandle window) { return ::IsWindow(reinterpret_cast<HWND>(window)) != FALSE; }

// Polls until the window is destroyed; the owner needs a moment to handle what it was sent.
bool WaitUntilGone(WindowHandle window, int timeoutMs = 3000) {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (!WindowExists(window)) {
      return true;
    }
    ::Sleep(10);
  }
  return !WindowExists(window);
}

// Moves the pointer and waits until the desktop reports it there, moving it again while
// another process still hands the desktop pointer motion from before.
bool MovePointer(Win32Desktop& desktop, Point point, int timeoutMs = 3000) {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (!desktop.SetCursorPos(point)) return false;
    ::Sleep(10);
    if (desktop.CursorPos() == point) return true;
  }
  return false;
}

std::ptrdiff_t IndexOf(const std::vector<WindowHandle>& windows, WindowHandle window) {
  const auto found = std::find(windows.begin(), windows.end(), window);
  return found == windows.end() ? -1 : found - windows.begin();
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A named function, not a lambda: on 32-bit Windows the callback is __stdcall.
BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<WindowHandle>*>(context)->push_back(reinterpret_cast<WindowHandle>(window));
  return TRUE;
}

class DesktopTest : public ::testing::Test {
 protected:
  Win32Desktop desktop;
};

// What tells a program's main window from its pop-ups, read from real windows.
TEST_F(DesktopTest, ShapeTellsAResizableMainWindowFromFixedAndOwnedOnes) {
  PopupProcess popup({"--window", "--caption", "Main", "--class", "QuelloxMainShape", "--resizable", "--window",
                      "--caption", "Owned", "--class", "QuelloxOwnedShape", "--owned", "--window", "--caption", "Fixed",
                      "--class", "QuelloxFixedShape"});
  ASSERT_TRUE(popup.Ready());
  EXPECT_EQ(desktop.ShapeOf(popup.Window(0)), (WindowShape{.Resizable = true}));
  EXPECT_EQ(desktop.ShapeOf(popup.Window(1)), (WindowShape{.Owned = true}));
  EXPECT_EQ(desktop.ShapeOf(popup.Window(2)), WindowShape{});
  EXPECT_EQ(desktop.ShapeOf(0), WindowShape{});
}

TEST_F(DesktopTest, ReadsCaptionClassRectVisibilityAndProcessOfRealWindows) {
  PopupProcess popup({"--window", "--caption", kAdCaption, "--class", "QuelloxAdClass", "--size", "400x300", "--pos",
                      "120,130", "--window", "--caption", "Hidden one", "--class", "QuelloxHidden", "--hidden"});
  ASSERT_TRUE(popup.Ready());
  const WindowHandle shown = popup.Window(0);
  const WindowHandle hidden = popup.Window(1);

  EXPECT_EQ(desktop.WindowText(shown, 249), kAdCaption);
  EXPECT_EQ(desktop.ClassName(shown, 249), "QuelloxAdClass");
  EXPECT_EQ(desktop.WindowRect(shown), (Rect{120, 130, 520, 430}));
  EXPECT_TRUE(desktop.IsWindow(shown));
  EXPECT_TRUE(desktop.IsVisible(shown));
  EXPECT_TRUE(desktop.IsEnabled(shown));
  EXPECT_EQ(desktop.WindowProcessId(shown), popup.Pid());

  EXPECT_EQ(desktop.WindowText(hidden, 249), "Hidden one");
  EXPECT_EQ(desktop.ClassName(hidden, 249), "QuelloxHidden");
  EXPECT_TRUE(desktop.IsWindow(hidden));
  EXPECT_FALSE(desktop.IsVisible(hidden));
  EXPECT_EQ(desktop.WindowProcessId(hidden), popup.Pid());
}

TEST_F(DesktopTest, TextsAreCutToTheCallersMaximumInUtf16Units) {
  PopupProcess popup({"--window", "--caption", kAdCaption, "--class", "QuelloxAdClass"});
  ASSERT_TRUE(popup.Ready());
  const WindowHandle window = popup.Window(0);

  EXPECT_EQ(desktop.WindowText(window, 4), "今日特价");
  EXPECT_EQ(desktop.ClassName(window, 7), "Quellox");
  EXPECT_EQ(desktop.TextLengthByMessage(window), static_cast<long>(ToUtf16(kAdCaption).size()));
  EXPECT_EQ(desktop.TextByMessage(window, 249), kAdCaption);
  EXPECT_EQ(desktop.TextByMessage(window, 2), "今日");
}

TEST_F(DesktopTest, GoneWindowHasNoFacts) {
  PopupProcess popup({"--window", "--caption", "Short lived"});
  ASSERT_TRUE(popup.Ready());
  const WindowHandle window = popup.Window(0);
  desktop.SendMessageTimeout(window, kWmClose, 0, 0);
  ASSERT_TRUE(WaitUntilGone(window));

  EXPECT_EQ(desktop.WindowText(window, 249), "");
  EXPECT_EQ(desktop.ClassName(window, 249), "");
  EXPECT_EQ(desktop.WindowRect(window), std::nullopt);
  EXPECT_FALSE(desktop.IsWindow(window));
  EXPECT_FALSE(desktop.IsVisible(window));
  EXPECT_EQ(desktop.WindowProcessId(window), 0u);
  EXPECT_EQ(desktop.RootWindow(window), 0u);
}

TEST_F(DesktopTest, ZOrderWalkListsTheNewestWindowFirstAndIncludesHiddenOnes) {
  PopupProcess older({"--window", "--caption", "Older"});
  ASSERT_TRUE(older.Ready());
  PopupProcess newer({"--window", "--caption", "Newer", "--window", "--caption", "Hidden", "--hidden"});
  ASSERT_TRUE(newer.Ready());

  const std::vector<WindowHandle> zOrder = desktop.TopLevelWindows();
  const std::ptrdiff_t olderIndex = IndexOf(zOrder, older.Window(0));
  const std::ptrdiff_t newerIndex = IndexOf(zOrder, newer.Window(0));
  ASSERT_GE(olderIndex, 0);
  ASSERT_GE(newerIndex, 0);
  EXPECT_LT(newerIndex, olderIndex);
  EXPECT_GE(IndexOf(zOrder, newer.Window(1)), 0);

  const std::vector<WindowHandle> enumerated = desktop.TopLevelWindows();
  for (const WindowHandle window : {older.Window(0), newer.Window(0), newer.Window(1)}) {
    EXPECT_GE(IndexOf(enumerated, window), 0);
  }
}

// The list comes from one call, not a GetWindow walk; it must still be the walk's order,
// also after a window is raised, and hold what EnumWindows holds.
TEST_F(DesktopTest, ZOrderListIsTheGetWindowWalkAlsoAfterAWindowIsRaised) {
  PopupProcess first({"--window", "--caption", "First"});
  ASSERT_TRUE(first.Ready());
  PopupProcess second({"--window", "--caption", "Second"});
  ASSERT_TRUE(second.Ready());
  const auto walk = [] {
    std::vector<WindowHandle> windows;
    for (HWND window = ::GetTopWindow(nullptr); window != nullptr; window = ::GetWindow(window, GW_HWNDNEXT)) {
      windows.push_back(reinterpret_cast<WindowHandle>(window));
    }
    return windows;
  };
  const auto enumWindows = [] {
    std::vector<WindowHandle> windows;
    ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
  };
  EXPECT_EQ(desktop.TopLevelWindows(), walk());
  EXPECT_EQ(desktop.TopLevelWindows(), enumWindows());

  const HWND older = reinterpret_cast<HWND>(first.Window(0));
  ASSERT_TRUE(::SetWindowPos(older, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  const std::vector<WindowHandle> raised = desktop.TopLevelWindows();
  EXPECT_EQ(raised, walk());
  EXPECT_EQ(raised, enumWindows());
  EXPECT_LT(IndexOf(raised, first.Window(0)), IndexOf(raised, second.Window(0)));
}

// Wine is recognised, and its one-request listing is the one taken there; with a topmost
// window first, the normal windows below it are still all listed.
TEST_F(DesktopTest, UnderWineTheOneRequestListingIsTakenAndKeepsWindowsBelowATopmostOne) {
  EXPECT_TRUE(RunningOnWine());
  EXPECT_TRUE(desktop.WineShortcut());
  HWND topmost = ::CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"overlay", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                   nullptr, nullptr, nullptr);
  ASSERT_NE(topmost, nullptr);
  PopupProcess normal({"--window", "--caption", "Below"});
  ASSERT_TRUE(normal.Ready());
  ::SetWindowPos(topmost, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  const std::vector<WindowHandle> listed = desktop.TopLevelWindows();
  std::vector<WindowHandle> enumerated;
  ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&enumerated));
  ::DestroyWindow(topmost);
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front(), reinterpret_cast<WindowHandle>(topmost));
  EXPECT_GE(IndexOf(listed, normal.Window(0)), 0);
  EXPECT_EQ(listed, enumerated);
}

TEST_F(DesktopTest, ProcessImageDevicePathMapsBackToTheDrivePath) {
  PopupProcess popup({"--window", "--caption", "Image"});
  ASSERT_TRUE(popup.Ready());
  const std::uint64_t opensBefore = desktop.ProcessOpenCount();

  const std::string devicePath = desktop.ProcessImageDevicePath(popup.Pid());
  EXPECT_EQ(desktop.ProcessOpenCount(), opensBefore + 1);
  ASSERT_EQ(devicePath.rfind("\\Device\\", 0), 0u) << devicePath;

  // Device part: up to the third backslash.
  const std::size_t third = devicePath.find('\\', devicePath.find('\\', 1) + 1);
  ASSERT_NE(third, std::string::npos);
  const std::string device = devicePath.substr(0, third);
  std::string drivePath;
  for (char letter = 'A'; letter <= 'Z' && drivePath.empty(); ++letter) {
    if (Lower(desktop.DosDeviceName(letter)) == Lower(device)) {
      drivePath = std::string(1, letter) + ":" + devicePath.substr(third);
    }
  }
  EXPECT_EQ(Lower(drivePath), Lower(ToUtf8(test::PopupExePath())));
}

TEST_F(DesktopTest, ProcessThatCannotBeOpenedHasNoImage) {
  EXPECT_EQ(desktop.ProcessImageDevicePath(0), "");
  EXPECT_EQ(desktop.ProcessImageDevicePath(0x7ffffff0), "");
  EXPECT_NE(desktop.TerminateProcess(0x7ffffff0), ActionResult::Done);
}

TEST_F(DesktopTest, DriveWithoutDeviceHasNoName) {
  // Wine maps C: and Z:; nothing maps a drive letter to an unused one like Q: here.
  EXPECT_NE(desktop.DosDeviceName('C'), "");
  EXPECT_EQ(desktop.DosDeviceName('Q'), "");
}

TEST_F(DesktopTest, CloseRequestDestroysANormalWindowAndTheHelperEnds) {
  PopupProcess popup({"--window", "--caption", "Normal"});
  ASSERT_TRUE(popup.Ready());
  EXPECT_NE(desktop.SendMessageTimeout(popup.Window(0), kWmClose, 0, 0), 0);
  EXPECT_TRUE(WaitUntilGone(popup.Window(0)));
  unsigned long exitCode = 1;
  EXPECT_TRUE(popup.WaitForExit(5000, &exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(DesktopTest, CloseRequestToAHungWindowReturnsAfterAboutOneSecond) {
  PopupProcess popup({"--hang-ms", "4000", "--window", "--caption", "Hung", "--behaviour", "hang"});
  ASSERT_TRUE(popup.Ready());
  const auto start = std::chrono::steady_clock::now();
  const std::intptr_t handled = desktop.SendMessageTimeout(popup.Window(0), kWmClose, 0, 0);
  const auto elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(handled, 0);
  EXPECT_GE(elapsedMs, 800);
  EXPECT_LT(elapsedMs, 2500);
  EXPECT_TRUE(WindowExists(popup.Window(0)));
  // The request that says what came of it names the time-out.
  EXPECT_EQ(desktop.RequestClose(popup.Window(0)), ActionResult::TimedOut);
}

// The picker's text requests to a window whose thread is stuck in a handler give up soon.
TEST_F(DesktopTest, TextRequestsToAHungWindowGiveUpWithinTheirTimeOut) {
  PopupProcess popup({"--hang-ms", "4000", "--window", "--caption", "Hung text", "--behaviour", "hang"});
  ASSERT_TRUE(popup.Ready());
  ASSERT_TRUE(desktop.PostMessage(popup.Window(0), kWmClose, 0, 0));
  ::Sleep(300);  // its thread is inside the close handler now
  const auto start = std::chrono::steady_clock::now();
  EXPECT_LE(desktop.TextLengthByMessage(popup.Window(0)), 0);
  EXPECT_EQ(desktop.TextByMessage(popup.Window(0), 249), "");
  const auto elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(elapsedMs, 1500) << "a send waited for the hung window";
  // The caption the system keeps needs no answer from it.
  EXPECT_EQ(desktop.WindowText(popup.Window(0), 249), "Hung text");
}

TEST_F(DesktopTest, CloseRequestLeavesStubbornWindowsInPlace) {
  PopupProcess popup({"--window", "--caption", "Ignores", "--behaviour", "ignore-close", "--window", "--caption",
                      "Hides", "--behaviour", "hide-on-close"});
  ASSERT_TRUE(popup.Ready());
  const WindowHandle ignoring = popup.Window(0);
  const WindowHandle hiding = popup.Window(1);
  EXPECT_EQ(desktop.RequestClose(ignoring), ActionResult::Done);
  EXPECT_NE(desktop.SendMessageTimeout(hiding, kWmClose, 0, 0), 0);

  EXPECT_TRUE(desktop.IsVisible(ignoring));
  EXPECT_FALSE(desktop.IsVisible(hiding));
  EXPECT_TRUE(WindowExists(hiding));
}

TEST_F(DesktopTest, PostedCloseIsHandledLater) {
  PopupProcess popup({"--window", "--caption", "Posted"});
  ASSERT_TRUE(popup.Ready());
  EXPECT_TRUE(desktop.PostMessage(popup.Window(0), kWmClose, 0, 0));
  EXPECT_TRUE(WaitUntilGone(popup.Window(0)));
}

TEST_F(DesktopTest, FindsWindowsByClassCaptionChildTextAndPoint) {
  PopupProcess popup({"--window", "--caption", kAdCaption, "--class", "QuelloxFindMe", "--pos", "200,150", "--child",
                      "Cancel", "--child", "&Yes"});
  ASSERT_TRUE(popup.Ready());
  const WindowHandle window = popup.Window(0);

  EXPECT_EQ(desktop.FindTopLevelWindow("QuelloxFindMe", kAdCaption), window);
  EXPECT_EQ(desktop.FindTopLevelWindow("QuelloxFindMe", "other caption"), 0u);
  EXPECT_EQ(desktop.FindTopLevelWindowByClass("QuelloxFindMe"), window);
  EXPECT_EQ(desktop.FindTopLevelWindowByClass("QuelloxNoSuchClass"), 0u);
  EXPECT_EQ(desktop.FindChildWindow(window, "Cancel"), popup.Child(0, 0));
  EXPECT_EQ(desktop.FindChildWindow(window, "&Yes"), popup.Child(0, 1));
  EXPECT_EQ(desktop.FindChildWindow(window, "No"), 0u);

  const std::optional<Rect> button = desktop.WindowRect(popup.Child(0, 1));
  ASSERT_TRUE(button.has_value());
  const Point inButton{(button->Left + button->Right) / 2, (button->Top + button->Bottom) / 2};
  EXPECT_EQ(desktop.WindowFromPoint(inButton), popup.Child(0, 1));
  // A click there reaches the window itself, through its child.
  EXPECT_EQ(desktop.RootWindowFromPoint(inButton), window);
  EXPECT_EQ(desktop.RootWindow(popup.Child(0, 1)), window);
  EXPECT_EQ(desktop.RootWindow(window), window);
  // Nothing cloaks a window under Wine; the call answers for a shown one all the same.
  EXPECT_FALSE(desktop.IsCloaked(window));
  const std::optional<Rect> outer = desktop.WindowRect(window);
  ASSERT_TRUE(outer.has_value());
  EXPECT_EQ(desktop.WindowFromPoint(Point{outer->Right - 40, outer->Bottom - 40}), window);
}

TEST_F(DesktopTest, ClickOnTheCloseSpotClosesAWindowThatIgnoresCloseRequests) {
  // A window shown under the pointer gets a pointer-enter at that spot, which its process
  // may hand on after the test moved the pointer, putting it back. So the pointer stays
  // off the window until the helper has settled.
  ASSERT_TRUE(MovePointer(desktop, Point{1200, 760}));
  PopupProcess popup({"--window", "--caption", "Click me", "--behaviour", "click-close", "--pos", "300,200"});
  ASSERT_TRUE(popup.Ready());
  ASSERT_TRUE(popup.WaitUntilIdle());
  const WindowHandle window = popup.Window(0);
  const std::optional<Rect> rect = desktop.WindowRect(window);
  ASSERT_TRUE(rect.has_value());

  // The press and the release carry the spot: the pointer is elsewhere when they are sent,
  // and back where it was once the release is taken.
  auto clickAt = [&](Point point) {
    ASSERT_TRUE(MovePointer(desktop, Point{1200, 760}));
    desktop.MouseLeftDown(point);
    ::Sleep(10);
    EXPECT_TRUE(desktop.MouseLeftUp(point));
    ASSERT_TRUE(MovePointer(desktop, Point{1200, 760}));
  };
  desktop.SendMessageTimeout(window, kWmClose, 0, 0);
  clickAt(Point{(rect->Left + rect->Right) / 2, (rect->Top + rect->Bottom) / 2});
  ::Sleep(200);
  EXPECT_TRUE(WindowExists(window)) << "only the close spot closes it";

  clickAt(Point{rect->Right - 12, rect->Top + 12});
  EXPECT_TRUE(WaitUntilGone(window));
}

// Injected input names the physical button, and the system turns a press of the button
// the user made primary into the left-button messages a window acts on. So with swapped
// buttons the click presses the physical right one. The setting is the system's own,
// swapped for the test and restored after.
TEST(DesktopButtonTest, TheClickPressesThePrimaryButtonAsTheUserSetItUpAtTheSpot) {
  struct Case {
    BOOL Swapped;
    std::vector<unsigned long> Pressed;
  };
  constexpr unsigned long kAt = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  const Case cases[] = {{FALSE, {MOUSEEVENTF_LEFTDOWN | kAt, MOUSEEVENTF_LEFTUP | kAt}},
                        {TRUE, {MOUSEEVENTF_RIGHTDOWN | kAt, MOUSEEVENTF_RIGHTUP | kAt}}};
  std::vector<unsigned long> pressed;
  std::vector<std::pair<long, long>> where;
  Win32Desktop desktop([&](unsigned long flags, long dx, long dy) {
    pressed.push_back(flags);
    where.emplace_back(dx, dy);
  });
  const BOOL wasSwapped = ::GetSystemMetrics(SM_SWAPBUTTON) != 0;
  struct Restore {
    BOOL Swapped;
    ~Restore() { ::SwapMouseButton(Swapped); }
  } restore{wasSwapped};
  const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Swapped ? "swapped" : "as shipped");
    ::SwapMouseButton(c.Swapped);
    ASSERT_EQ(::GetSystemMetrics(SM_SWAPBUTTON) != 0, c.Swapped != FALSE);
    pressed.clear();
    where.clear();
    for (const Point spot :
         {Point{left, top}, Point{left + 713, top + 419}, Point{left + width - 1, top + height - 1}}) {
      desktop.MouseLeftDown(spot);
      desktop.MouseLeftUp(spot);
      // The system maps the normalized spot back by rounding down.
      for (const auto& [dx, dy] : where) {
        EXPECT_EQ(left + static_cast<int>(static_cast<long long>(dx) * width / 65536), spot.X);
        EXPECT_EQ(top + static_cast<int>(static_cast<long long>(dy) * height / 65536), spot.Y);
        EXPECT_LE(dx, 65535);
        EXPECT_LE(dy, 65535);
      }
      EXPECT_EQ(pressed, c.Pressed);
      pressed.clear();
      where.clear();
    }
  }
}

TEST_F(DesktopTest, TerminateProcessEndsTheOwnerWithExitCodeZero) {
  PopupProcess popup({"--window", "--caption", "Doomed", "--behaviour", "ignore-close"});
  ASSERT_TRUE(popup.Ready());
  EXPECT_EQ(desktop.TerminateProcess(popup.Pid()), ActionResult::Done);
  unsigned long exitCode = 1;
  ASSERT_TRUE(popup.WaitForExit(5000, &exitCode));
  EXPECT_EQ(exitCode, 0u);
}

}  // namespace
}  // namespace quellox
