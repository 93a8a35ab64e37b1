#include "platform/win32/app/TrayIcon.h"

#include <windowsx.h>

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
  // The shell gives an add 4 s and answers FALSE when Explorer is slower, at logon above
  // all, yet the icon may be there all the same: a modify that it takes says so. Without
  // this every later add would fail on the icon that exists, for as long as we run.
  if (!added_) added_ = notify_(NIM_MODIFY, &data) != FALSE;
  version4_ = false;
  if (!added_) return false;
  // Asked anew at every add: the shell forgets it with the icon. Before Vista the shell
  // refuses, and the old mouse callbacks go on.
  data.uVersion = NOTIFYICON_VERSION_4;
  version4_ = notify_(NIM_SETVERSION, &data) != FALSE;
  // The newer protocol hides the standard tooltip unless it is asked for; the flag is
  // given only to a shell that knows it.
  if (version4_) SetTip(tip_);
  return true;
}

TrayCallback TrayIcon::Decode(WPARAM wParam, LPARAM lParam) const {
  TrayCallback callback;
  if (!version4_) {
    callback.Event = static_cast<UINT>(lParam);
    return callback;
  }
  callback.Event = LOWORD(lParam);
  callback.HasAnchor = true;
  callback.Anchor = POINT{GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)};
  return callback;
}

void TrayIcon::SetTip(const std::wstring& tip) {
  tip_ = tip;
  if (!added_) return;
  NOTIFYICONDATAW data = Data();
  data.uFlags = NIF_TIP | (version4_ ? NIF_SHOWTIP : 0);
  std::wcsncpy(data.szTip, tip_.c_str(), std::size(data.szTip) - 1);
  notify_(NIM_MODIFY, &data);
}

void TrayIcon::ReturnFocus() {
  if (!added_) return;
  NOTIFYICONDATAW data = Data();
  notify_(NIM_SETFOCUS, &data);
}

void TrayIcon::Remove() {
  if (!added_) return;
  NOTIFYICONDATAW data = Data();
  notify_(NIM_DELETE, &data);
  added_ = false;
  version4_ = false;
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
