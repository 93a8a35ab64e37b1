#include "driver/Tray.h"

#include "driver/WindowFinder.h"

namespace quellox::e2e {

namespace {

constexpr UINT kMenuGetHandle = 0x01E1;  // MN_GETHMENU
constexpr Millis kReactionTime{1000};

}  // namespace

HWND TrayWindow() { return WaitForTopWindow(WindowQuery{.Caption = L"Wine System Tray"}, Millis{3000}); }

POINT TraySlotCentre(HWND tray, int slot) {
  // Wine lays the icons out left to right, each a small icon with a 2-pixel border.
  const int size = ::GetSystemMetrics(SM_CXSMICON) + 4;
  POINT centre{slot * size + size / 2, size / 2};
  ::ClientToScreen(tray, &centre);
  return centre;
}

bool ClickTrayIconUntil(Button button, const std::function<bool()>& done, Millis timeout) {
  return PollUntil(timeout, [&] {
    HWND tray = TrayWindow();
    if (!tray) return false;
    ClickAt(TraySlotCentre(tray, 0), button);
    return PollUntil(kReactionTime, done);
  });
}

HWND OpenTrayMenu(DWORD pid, Millis timeout) {
  HWND menu = nullptr;
  ClickTrayIconUntil(
      Button::Right,
      [&] {
        menu = WaitForTopWindow(WindowQuery{.ClassName = L"#32768", .Pid = pid, .VisibleOnly = true}, Millis{0});
        return menu != nullptr;
      },
      timeout);
  return menu;
}

bool ChooseMenuItem(HWND menu, const std::wstring& text) {
  DWORD_PTR handle = 0;
  ::SendMessageTimeoutW(menu, kMenuGetHandle, 0, 0, SMTO_ABORTIFHUNG, 1000, &handle);
  HMENU items = reinterpret_cast<HMENU>(handle);
  const int count = items ? ::GetMenuItemCount(items) : -1;
  for (int index = 0; index < count; ++index) {
    wchar_t caption[128] = {};
    ::GetMenuStringW(items, static_cast<UINT>(index), caption, static_cast<int>(std::size(caption)), MF_BYPOSITION);
    RECT rect{};
    if (text == caption && ::GetMenuItemRect(nullptr, items, static_cast<UINT>(index), &rect)) {
      ClickAt(Centre(rect));
      return true;
    }
  }
  if (count >= 0) return false;
  // The menu's items cannot be read from here: walk to the item by the keyboard. The
  // tray menu holds "显示", a separator and "退出".
  if (text == L"退出") {
    PressKey(VK_UP);
  } else if (text == L"显示") {
    PressKey(VK_DOWN);
  } else {
    return false;
  }
  PressKey(VK_RETURN);
  return true;
}

}  // namespace quellox::e2e
