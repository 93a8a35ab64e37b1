// The notification-area icon rztrycn1 with its balloon; events arrive at the owner window
// as kTrayMessage. The icon asks the shell for the newer callbacks (NOTIFYICON_VERSION_4:
// selection by keyboard, the menu request, the icon's place); a shell that does not know
// them goes on with the old ones, and Decode reads either.
#pragma once

#include <string>

#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {

inline constexpr UINT kTrayMessage = WM_APP + 1;

// The shell call, Shell_NotifyIconW unless a test puts a failing one in its place.
using NotifyIconCall = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAW data);

// One callback as the shell sent it.
struct TrayCallback {
  UINT Event = 0;  // a mouse message, NIN_SELECT, NIN_KEYSELECT, WM_CONTEXTMENU...
  // Where the icon is, in screen coordinates, when the shell said so.
  bool HasAnchor = false;
  POINT Anchor{};
};

class TrayIcon {
 public:
  explicit TrayIcon(NotifyIconCall notify = &::Shell_NotifyIconW) : notify_(notify) {}
  ~TrayIcon() { Remove(); }
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // True once the shell holds the icon, also when it said an add failed but took it. It
  // refuses while its notification area does not exist yet (autostart at logon); whoever
  // wants the icon tries again later.
  bool Add(HWND owner, HICON icon, const std::wstring& tip);
  bool Present() const { return added_; }
  // Whether the shell took the newer callbacks for the icon it holds.
  bool NewerCallbacks() const { return version4_; }
  TrayCallback Decode(WPARAM wParam, LPARAM lParam) const;
  // The tooltip, now and at every later add.
  void SetTip(const std::wstring& tip);
  const std::wstring& Tip() const { return tip_; }
  // Gives the keyboard focus back to the notification area, after a menu closed unused.
  void ReturnFocus();
  void Remove();
  void ShowBalloon(const std::wstring& title, const std::wstring& text, int timeoutSeconds);

 private:
  NOTIFYICONDATAW Data() const;

  NotifyIconCall notify_;
  HWND owner_ = nullptr;
  HICON icon_ = nullptr;
  std::wstring tip_ = L"Quellox已最小化";
  bool added_ = false;
  bool version4_ = false;
};

}  // namespace quellox
