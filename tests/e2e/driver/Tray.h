// The notification area as Wine shows it without a desktop: a top-level window
// "Wine System Tray" with one slot per icon, answering real clicks.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "driver/Input.h"
#include "driver/Wait.h"

namespace quellox::e2e {

HWND TrayWindow();
POINT TraySlotCentre(HWND tray, int slot);
// Clicks the first icon slot until done() holds (an icon left by an ended process goes
// away when it is clicked, so the live one moves up); false on time-out.
bool ClickTrayIconUntil(Button button, const std::function<bool()>& done, Millis timeout);
// Opens pid's tray menu with the right button; the menu window ("#32768") or nullptr.
HWND OpenTrayMenu(DWORD pid, Millis timeout);
// Chooses the item with this text in an open menu of pid: a real click on it when its
// place can be read, otherwise the keyboard. False when the item is not there.
bool ChooseMenuItem(HWND menu, const std::wstring& text);

}  // namespace quellox::e2e
