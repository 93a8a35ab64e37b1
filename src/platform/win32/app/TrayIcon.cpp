#include "platform/win32/app/TrayIcon.h"

#include <cwchar>

namespace quellox {

namespace {
constexpr UINT kIconId = 1;
}

NOTIFYICONDATAW TrayIcon::Data() const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = owner_;
  data.uID = kIconId;
  return data;
}

bool TrayIcon::Add(HWND owner, HICON icon, const std::wstring& tip) {
  owner_ = owner;
  icon_ = icon;
  tip_ = tip;
  NOTIFYICONDATAW data = Data();
  data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = icon_;
  std::wcsncpy(data.szTip, tip_.c_str(), std::size(data.szTip) - 1);
  // After the shell restarted its notification area, an icon of ours that it still
  // knows makes NIM_ADD fail: take it out first, so the add is a fresh one.
  if (added_) notify_(NIM_DELETE, &data);
  added_ = notify_(NIM_ADD, &data) != FALSE;
  return added_;
}

void TrayIcon::Remove() {
  if (!added_) return;
  NOTIFYICONDATAW data = Data();
  notify_(NIM_DELETE, &data);
  added_ = false;
}

void TrayIcon::ShowBalloon(const std::wstring& title, const std::wstring& text, int timeoutSeconds) {
  if (!added_) return;
  NOTIFYICONDATAW data = Data();
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  data.uTimeout = static_cast<UINT>(timeoutSeconds) * 1000;
  std::wcsncpy(data.szInfoTitle, title.c_str(), std::size(data.szInfoTitle) - 1);
  std::wcsncpy(data.szInfo, text.c_str(), std::size(data.szInfo) - 1);
  notify_(NIM_MODIFY, &data);
}

}  // namespace quellox
