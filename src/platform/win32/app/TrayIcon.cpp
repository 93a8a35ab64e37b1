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

void TrayIcon::Add(HWND owner, HICON icon, const std::wstring& tip) {
  owner_ = owner;
  icon_ = icon;
  tip_ = tip;
  NOTIFYICONDATAW data = Data();
  data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = icon_;
  std::wcsncpy(data.szTip, tip_.c_str(), std::size(data.szTip) - 1);
  added_ = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

void TrayIcon::AddAgain() {
  if (added_) Add(owner_, icon_, tip_);
}

void TrayIcon::Remove() {
  if (!added_) return;
  NOTIFYICONDATAW data = Data();
  ::Shell_NotifyIconW(NIM_DELETE, &data);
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
  ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

}  // namespace quellox
