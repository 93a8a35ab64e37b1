// Finding windows and reading what they show, from outside the program that owns them.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/Wait.h"

namespace quellox::e2e {

struct WindowQuery {
  std::wstring ClassName;  // empty: any
  std::wstring Caption;    // empty: any
  DWORD Pid = 0;           // 0: any process
  bool VisibleOnly = false;
};

// Top-level windows in Z order (topmost first) that fit the query.
std::vector<HWND> TopWindows(const WindowQuery& query);
HWND WaitForTopWindow(const WindowQuery& query, Millis timeout);
// Waits until no top-level window fits the query any more (destroyed or, with
// VisibleOnly, hidden); true when that happened within timeout.
bool WaitForNoTopWindow(const WindowQuery& query, Millis timeout);

// A descendant of parent by class and window text (empty: any), in creation order.
HWND FindDescendant(HWND parent, const std::wstring& className, const std::wstring& text = {});
// A descendant of parent by control id.
HWND FindDescendantById(HWND parent, int id);
std::vector<HWND> Children(HWND parent);

// The window text by WM_GETTEXT (what a control shows), time-bounded.
std::string WindowText(HWND window);
std::wstring WindowClass(HWND window);
DWORD WindowPid(HWND window);
bool IsShown(HWND window);
// Destroyed or hidden: how a closed pop-up or message box looks from outside.
bool Gone(HWND window);

// A window's rectangle relative to the client area of reference.
RECT RectInClient(HWND reference, HWND window);
RECT ScreenRect(HWND window);
POINT Centre(const RECT& rect);

}  // namespace quellox::e2e
