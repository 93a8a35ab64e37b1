/*
 * Finds windows of any process and reads their state from outside. TopWindows walks the top-level
 * windows and keeps those that pass Fits, and the two waiting functions repeat that walk through
 * PollUntil. The descendant searches filter the list that Children collects. Text is read with
 * time limits, so a hung program cannot block the caller for good.
 */
#include "driver/WindowFinder.h"

#include "driver/Text.h"

namespace quellox::e2e {

namespace {

// Every condition that is set must hold, and the caption must match in full.
bool Fits(HWND window, const WindowQuery& query) {
  if (query.VisibleOnly && !::IsWindowVisible(window)) return false;
  if (query.Pid != 0 && WindowPid(window) != query.Pid) return false;
  if (!query.ClassName.empty() && WindowClass(window) != query.ClassName) return false;
  if (!query.Caption.empty()) {
    // Captions are compared up to 511 characters; a longer one is cut and cannot match.
    wchar_t caption[512] = {};
    ::GetWindowTextW(window, caption, static_cast<int>(std::size(caption)));
    if (query.Caption != caption) return false;
  }
  return true;
}

// A named function, not a lambda: on 32-bit Windows the callback is __stdcall.
BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> TopWindows(const WindowQuery& query) {
  std::vector<HWND> found;
  for (HWND window = ::GetTopWindow(nullptr); window != nullptr; window = ::GetWindow(window, GW_HWNDNEXT)) {
    if (Fits(window, query)) found.push_back(window);
  }
  return found;
}

// The topmost match wins. A timeout of 0 still looks once.
HWND WaitForTopWindow(const WindowQuery& query, Millis timeout) {
  return PollUntil(timeout, [&]() -> HWND {
    const std::vector<HWND> found = TopWindows(query);
    return found.empty() ? nullptr : found.front();
  });
}

bool WaitForNoTopWindow(const WindowQuery& query, Millis timeout) {
  return PollUntil(timeout, [&] { return TopWindows(query).empty(); });
}

// EnumChildWindows also goes into children of children, so these are all descendants.
std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> found;
  ::EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND FindDescendant(HWND parent, const std::wstring& className, const std::wstring& text) {
  for (HWND child : Children(parent)) {
    if (!className.empty() && WindowClass(child) != className) continue;
    // The class is checked first because reading the text sends messages to the window, each of
    // which may wait up to a second.
    if (!text.empty() && Wide(WindowText(child)) != text) continue;
    return child;
  }
  return nullptr;
}

HWND FindDescendantById(HWND parent, int id) {
  for (HWND child : Children(parent)) {
    if (::GetDlgCtrlID(child) == id) return child;
  }
  return nullptr;
}

std::string WindowText(HWND window) {
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &length)) return {};
  // WM_GETTEXTLENGTH leaves out the terminator but WM_GETTEXT writes one: "abc" needs 4
  // characters, and copied is then 3.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             1000, &copied)) {
    return {};
  }
  text.resize(copied);
  return Utf8(text);
}

std::wstring WindowClass(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return name;
}

DWORD WindowPid(HWND window) {
  // Stays 0 when the window no longer exists.
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  return pid;
}

bool IsShown(HWND window) { return window != nullptr && ::IsWindowVisible(window) && !::IsIconic(window); }

// Not the opposite of IsShown: a minimised window is neither shown nor gone.
bool Gone(HWND window) { return !::IsWindow(window) || !::IsWindowVisible(window); }

RECT ScreenRect(HWND window) {
  // Stays empty when the window no longer exists.
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return rect;
}

RECT RectInClient(HWND reference, HWND window) {
  // A RECT is passed as two points, its top-left and bottom-right corners.
  RECT rect = ScreenRect(window);
  ::MapWindowPoints(HWND_DESKTOP, reference, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

POINT Centre(const RECT& rect) { return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

}  // namespace quellox::e2e
