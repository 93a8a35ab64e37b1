// The notification-area icon rztrycn1 with its balloon; events arrive at the owner window
// as kTrayMessage with the mouse message in lParam.
#pragma once

#include <string>

#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {

inline constexpr UINT kTrayMessage = WM_APP + 1;

// The shell call, Shell_NotifyIconW unless a test puts a failing one in its place.
using NotifyIconCall = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAW data);

class TrayIcon {
 public:
  explicit TrayIcon(NotifyIconCall notify = &::Shell_NotifyIconW) : notify_(notify) {}
  ~TrayIcon() { Remove(); }
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // True once the shell holds the icon. It refuses while its notification area does
  // not exist yet (autostart at logon); whoever wants the icon tries again later.
  bool Add(HWND owner, HICON icon, const std::wstring& tip);
  bool Present() const { return added_; }
  void Remove();
  void ShowBalloon(const std::wstring& title, const std::wstring& text, int timeoutSeconds);

 private:
  NOTIFYICONDATAW Data() const;

  NotifyIconCall notify_;
  HWND owner_ = nullptr;
  HICON icon_ = nullptr;
  std::wstring tip_;
  bool added_ = false;
};

}  // namespace quellox
