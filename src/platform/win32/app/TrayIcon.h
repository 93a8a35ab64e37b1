// The notification-area icon rztrycn1 with its balloon; events arrive at the owner window
// as kTrayMessage with the mouse message in lParam.
#pragma once

#include <string>

#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {

inline constexpr UINT kTrayMessage = WM_APP + 1;

class TrayIcon {
 public:
  TrayIcon() = default;
  ~TrayIcon() { Remove(); }
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  void Add(HWND owner, HICON icon, const std::wstring& tip);
  // After Explorer restarts ("TaskbarCreated"), unless the icon was removed on purpose.
  void AddAgain();
  void Remove();
  void ShowBalloon(const std::wstring& title, const std::wstring& text, int timeoutSeconds);

 private:
  NOTIFYICONDATAW Data() const;

  HWND owner_ = nullptr;
  HICON icon_ = nullptr;
  std::wstring tip_;
  bool added_ = false;
};

}  // namespace quellox
