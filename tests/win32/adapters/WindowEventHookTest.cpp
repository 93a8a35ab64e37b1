// The WinEvent hook reports other programs' top-level windows, and nothing of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "PopupProcess.h"
#include "platform/win32/adapters/WindowEventHook.h"

namespace quellox {
namespace {

using test::PopupProcess;

// Handles messages (the hook's callbacks come through them) until done or timeoutMs.
bool PumpUntil(unsigned timeoutMs, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is checked before the deadline, so one that already holds returns true without
  // handling a message.
  while (!done()) {
    // The wait below lasts at most 10 ms, so the deadline is noticed even when no message comes.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG msg{};
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  }
  return true;
}

HWND MakeWindow(DWORD style, HWND parent) {
  // STATIC is a class Windows already has, so no window class needs registering.
  return ::CreateWindowExW(0, L"STATIC", L"own", style, 0, 0, 50, 50, parent, nullptr, nullptr, nullptr);
}

TEST(WindowEventHookTest, OnlyAnotherProgramsTopLevelWindowItselfPassesTheFilter) {
  PopupProcess popup({"--window", "--caption", "Other", "--child", "OK"});
  ASSERT_TRUE(popup.Ready());
  HWND other = reinterpret_cast<HWND>(popup.Window(0));
  HWND otherChild = reinterpret_cast<HWND>(popup.Child(0, 0));
  HWND own = MakeWindow(WS_OVERLAPPED, nullptr);
  HWND messageOnly = MakeWindow(0, HWND_MESSAGE);
  ASSERT_TRUE(own && messageOnly);
  // The accepted case. Each check after it changes what makes it pass: the window, the object, the
  // child id or the owning program.
  EXPECT_TRUE(WindowEventHook::IsTopLevelWindowEvent(other, OBJID_WINDOW, CHILDID_SELF));
  EXPECT_FALSE(WindowEventHook::IsTopLevelWindowEvent(otherChild, OBJID_WINDOW, CHILDID_SELF));
  EXPECT_FALSE(WindowEventHook::IsTopLevelWindowEvent(other, OBJID_CLIENT, CHILDID_SELF));
  // CHILDID_SELF is 0; any other number means a part inside the window.
  EXPECT_FALSE(WindowEventHook::IsTopLevelWindowEvent(other, OBJID_WINDOW, 3));
  EXPECT_FALSE(WindowEventHook::IsTopLevelWindowEvent(nullptr, OBJID_WINDOW, CHILDID_SELF));
  EXPECT_FALSE(WindowEventHook::IsTopLevelWindowEvent(own, OBJID_WINDOW, CHILDID_SELF));
  EXPECT_FALSE(WindowEventHook::IsTopLevelWindowEvent(messageOnly, OBJID_WINDOW, CHILDID_SELF));
  ::DestroyWindow(messageOnly);
  ::DestroyWindow(own);
}

TEST(WindowEventHookTest, AnotherProgramsNewWindowIsReportedOwnWindowsAreNot) {
  // Declared outside the block because the hook's callback writes to them, and they are read again
  // once the hook is gone.
  int events = 0;
  std::vector<HWND> reported;
  {
    WindowEventHook hook([&](HWND window) {
      ++events;
      reported.push_back(window);
    });
    ASSERT_TRUE(hook.Installed());

    // Created visible and then renamed, to give the hook several kinds of event it could wrongly
    // report.
    HWND own = MakeWindow(WS_OVERLAPPED | WS_VISIBLE, nullptr);
    ASSERT_NE(own, nullptr);
    ::SetWindowTextW(own, L"renamed");
    // The condition never holds, so this handles messages for the full 300 ms; without it, no
    // callback could arrive and the count would prove nothing.
    PumpUntil(300, [] { return false; });
    EXPECT_EQ(events, 0) << "the hook reported this process's own window";
    ::DestroyWindow(own);

    PopupProcess popup({"--window", "--caption", "Reported"});
    ASSERT_TRUE(popup.Ready());
    // Any number of events will do, since one new window can cause several.
    EXPECT_TRUE(PumpUntil(5000, [&] { return events > 0; })) << "no event for the helper's window";
    // The event names the window, so that only it need be read again.
    EXPECT_NE(std::find(reported.begin(), reported.end(), reinterpret_cast<HWND>(popup.Window(0))), reported.end());
  }
  // Unhooked: nothing more arrives.
  const int before = events;
  PopupProcess later({"--window", "--caption", "Unreported"});
  ASSERT_TRUE(later.Ready());
  // Events still on their way would only show up while messages are handled.
  PumpUntil(300, [] { return false; });
  EXPECT_EQ(events, before);
}

}  // namespace
}  // namespace quellox
