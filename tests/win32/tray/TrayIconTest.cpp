// The tray icon against Wine's real notification area, with the shell refusing the
// first adds as it does at logon before the notification area exists.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/win32/adapters/WindowsApi.h"
#include "platform/win32/app/TrayIcon.h"

namespace quellox {
namespace {

int addsToRefuse = 0;
int addCalls = 0;

BOOL WINAPI RefusingShell(DWORD message, PNOTIFYICONDATAW data) {
  if (message == NIM_ADD) {
    ++addCalls;
    if (addsToRefuse > 0) {
      --addsToRefuse;
      return FALSE;
    }
  }
  return ::Shell_NotifyIconW(message, data);
}

// Explorer busy at logon: the add goes through, but the call times out and says FALSE.
BOOL WINAPI SlowShell(DWORD message, PNOTIFYICONDATAW data) {
  const BOOL done = ::Shell_NotifyIconW(message, data);
  return message == NIM_ADD ? FALSE : done;
}

// Whether the real shell holds the icon (hwnd, 1): only a held icon can be modified.
bool ShellHolds(HWND owner) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = owner;
  data.uID = 1;
  data.uFlags = NIF_TIP;
  wcscpy(data.szTip, L"probe");
  return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

class TrayIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuelloxTrayIconTest";
    ::RegisterClassExW(&wc);
    owner_ = ::CreateWindowExW(0, wc.lpszClassName, L"tray test", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               wc.hInstance, nullptr);
    ASSERT_NE(owner_, nullptr);
    icon_ = ::LoadIconW(nullptr, IDI_APPLICATION);
    addsToRefuse = 0;
    addCalls = 0;
  }
  void TearDown() override {
    if (owner_) ::DestroyWindow(owner_);
  }
  // The real shell's notification area comes up with the desktop, a moment after the
  // first window: adds are tried until it takes one, as the program's retry timer does.
  bool AddUntilTaken(TrayIcon& tray) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!tray.Add(owner_, icon_, L"Quellox已最小化")) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }
  HWND owner_ = nullptr;
  HICON icon_ = nullptr;
};

TEST_F(TrayIconTest, ARefusedAddLeavesTheIconAbsentAndALaterAddPutsItThere) {
  TrayIcon tray(&RefusingShell);
  addsToRefuse = 2;
  EXPECT_FALSE(tray.Add(owner_, icon_, L"Quellox已最小化"));
  EXPECT_FALSE(tray.Present());
  EXPECT_FALSE(tray.Add(owner_, icon_, L"Quellox已最小化"));
  EXPECT_FALSE(ShellHolds(owner_));
  ASSERT_TRUE(AddUntilTaken(tray));
  EXPECT_TRUE(tray.Present());
  EXPECT_TRUE(ShellHolds(owner_));
  tray.Remove();
  EXPECT_FALSE(tray.Present());
  EXPECT_FALSE(ShellHolds(owner_));
}

TEST_F(TrayIconTest, AddingAgainWhileTheShellStillHoldsTheIconSucceeds) {
  // TaskbarCreated also comes when the shell kept its icons (a change of resolution):
  // a plain second NIM_ADD would fail there and leave the program retrying for ever.
  TrayIcon tray(&RefusingShell);
  ASSERT_TRUE(AddUntilTaken(tray));
  EXPECT_TRUE(tray.Add(owner_, icon_, L"Quellox已最小化"));
  EXPECT_TRUE(ShellHolds(owner_));
  tray.Remove();
}

TEST_F(TrayIconTest, AnAddThatTimedOutButTookTheIconCountsAsPresent) {
  TrayIcon tray(&SlowShell);
  // Until the shell's notification area is up, modify fails too, and the add is retried.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!tray.Add(owner_, icon_, L"Quellox已最小化") && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(tray.Present());
  EXPECT_TRUE(ShellHolds(owner_));
  EXPECT_TRUE(tray.NewerCallbacks());
  tray.SetTip(L"Quellox 正在拦截");
  EXPECT_EQ(tray.Tip(), L"Quellox 正在拦截");
  // Another add (TaskbarCreated) still finds the icon instead of failing for ever.
  EXPECT_TRUE(tray.Add(owner_, icon_, L"Quellox已最小化"));
  tray.Remove();
  EXPECT_FALSE(tray.Present());
  EXPECT_FALSE(ShellHolds(owner_));
}

}  // namespace
}  // namespace quellox
