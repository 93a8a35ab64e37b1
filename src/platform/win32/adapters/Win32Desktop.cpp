#include "platform/win32/adapters/Win32Desktop.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/win32/adapters/Handles.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {
namespace {

HWND ToHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle FromHwnd(HWND window) { return reinterpret_cast<WindowHandle>(window); }

// A named function, not a lambda: on 32-bit Windows the callback is __stdcall.
BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<WindowHandle>*>(context)->push_back(FromHwnd(window));
  return TRUE;
}

// Text in a zero-filled buffer of maxChars + 1 units, taken up to its terminator.
std::string TextUpToTerminator(const std::vector<wchar_t>& buffer) { return ToUtf8(std::wstring_view(buffer.data())); }

std::vector<wchar_t> TextBuffer(int maxChars) { return std::vector<wchar_t>(static_cast<std::size_t>(maxChars) + 1); }

const wchar_t* NullIfEmpty(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

constexpr DWORD kSendTimeoutMs = 1000;
constexpr DWORD kImageBufferChars = MAX_PATH + 1;
constexpr DWORD kDosDeviceBufferChars = MAX_PATH;
constexpr UINT kOcrNormal = 32512;

}  // namespace

std::optional<std::vector<WindowHandle>> DesktopWindowsUpTo(std::vector<WindowHandle> listed, WindowHandle last) {
  const auto found = std::find(listed.begin(), listed.end(), last);
  if (last == 0 || found == listed.end()) return std::nullopt;
  listed.erase(found + 1, listed.end());
  return listed;
}

Win32Desktop::Win32Desktop(ButtonInput buttonInput) : buttonInput_(std::move(buttonInput)) {}

// One list taken at once, in Z order, topmost first; a GetWindow(GW_HWNDNEXT) walk can
// loop, or run onto a destroyed window, while windows come and go.
std::vector<WindowHandle> Win32Desktop::TopLevelWindows() {
  // Under Wine, EnumWindows asks the wineserver once more for every window, to check that
  // it still exists (the caller copes with a window that has gone anyway), which doubles
  // the cost of a check cycle. EnumDesktopWindows on the thread's own desktop gives the
  // same list in one request, but Wine's goes on with the message-only windows, which are
  // no top-level windows: cut it after the bottom window of the desktop.
  std::vector<WindowHandle> listed;
  ::EnumDesktopWindows(nullptr, CollectWindow, reinterpret_cast<LPARAM>(&listed));
  if (!listed.empty()) {
    const HWND last = ::GetWindow(ToHwnd(listed.front()), GW_HWNDLAST);
    if (auto windows = DesktopWindowsUpTo(std::move(listed), FromHwnd(last))) return *std::move(windows);
  }
  // The desktop changed between the two calls: the plain way.
  std::vector<WindowHandle> windows;
  ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::string Win32Desktop::WindowText(WindowHandle window, int maxChars) {
  if (maxChars <= 0) {
    return {};
  }
  std::vector<wchar_t> buffer = TextBuffer(maxChars);
  const int copied = ::GetWindowTextW(ToHwnd(window), buffer.data(), maxChars + 1);
  if (copied <= 0) {
    return {};
  }
  return ToUtf8(std::wstring_view(buffer.data(), static_cast<std::size_t>(copied)));
}

long Win32Desktop::TextLengthByMessage(WindowHandle window) {
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(ToHwnd(window), WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTextMessageTimeoutMs,
                             &length)) {
    return 0;
  }
  return static_cast<long>(length);
}

std::string Win32Desktop::TextByMessage(WindowHandle window, int maxChars) {
  if (maxChars <= 0) {
    return {};
  }
  std::vector<wchar_t> buffer = TextBuffer(maxChars);
  DWORD_PTR copied = 0;
  if (!::SendMessageTimeoutW(ToHwnd(window), WM_GETTEXT, static_cast<WPARAM>(maxChars) + 1,
                             reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG, kTextMessageTimeoutMs,
                             &copied)) {
    return {};
  }
  buffer.back() = L'\0';  // a careless window may fill the whole buffer
  return TextUpToTerminator(buffer);
}

std::string Win32Desktop::ClassName(WindowHandle window, int maxChars) {
  if (maxChars <= 0) {
    return {};
  }
  std::vector<wchar_t> buffer = TextBuffer(maxChars);
  if (::GetClassNameW(ToHwnd(window), buffer.data(), maxChars + 1) <= 0) {
    return {};
  }
  return TextUpToTerminator(buffer);
}

std::optional<Rect> Win32Desktop::WindowRect(WindowHandle window) {
  RECT rect{};
  if (!::GetWindowRect(ToHwnd(window), &rect)) {
    return std::nullopt;
  }
  return Rect{rect.left, rect.top, rect.right, rect.bottom};
}

bool Win32Desktop::IsWindow(WindowHandle window) { return ::IsWindow(ToHwnd(window)) != FALSE; }

bool Win32Desktop::IsVisible(WindowHandle window) { return ::IsWindowVisible(ToHwnd(window)) != FALSE; }

bool Win32Desktop::IsEnabled(WindowHandle window) { return ::IsWindowEnabled(ToHwnd(window)) != FALSE; }

WindowShape Win32Desktop::ShapeOf(WindowHandle window) {
  const HWND hwnd = ToHwnd(window);
  if (!::IsWindow(hwnd)) return {};
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  WindowShape shape;
  shape.Resizable = (style & WS_THICKFRAME) != 0;
  shape.Owned = ::GetWindow(hwnd, GW_OWNER) != nullptr;
  shape.ToolWindow = (exStyle & WS_EX_TOOLWINDOW) != 0;
  shape.AppWindow = (exStyle & WS_EX_APPWINDOW) != 0;
  return shape;
}

ProcessId Win32Desktop::WindowProcessId(WindowHandle window) {
  DWORD pid = 0;
  if (::GetWindowThreadProcessId(ToHwnd(window), &pid) == 0) {
    return 0;
  }
  return pid;
}

ActionResult ActionResultFromError(unsigned long error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
      return ActionResult::Denied;
    case ERROR_TIMEOUT:
      return ActionResult::TimedOut;
    default:
      return ActionResult::Failed;
  }
}

std::string Win32Desktop::ProcessImageDevicePath(ProcessId pid) {
  processOpens_.fetch_add(1, std::memory_order_relaxed);
  // The limited right is granted for an administrator's and a protected process too, where
  // PROCESS_QUERY_INFORMATION is refused to an ordinary user.
  UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) {
    return {};
  }
  std::vector<wchar_t> buffer(kImageBufferChars);
  DWORD copied = kImageBufferChars;
  if (!::QueryFullProcessImageNameW(process.Get(), PROCESS_NAME_NATIVE, buffer.data(), &copied) || copied == 0) {
    return {};
  }
  return ToUtf8(std::wstring_view(buffer.data(), std::min<std::size_t>(copied, buffer.size())));
}

std::string Win32Desktop::DosDeviceName(char driveLetter) {
  const wchar_t drive[] = {static_cast<wchar_t>(static_cast<unsigned char>(driveLetter)), L':', L'\0'};
  std::vector<wchar_t> buffer(kDosDeviceBufferChars);
  if (::QueryDosDeviceW(drive, buffer.data(), kDosDeviceBufferChars) == 0) {
    return {};
  }
  buffer.back() = L'\0';
  // The answer is a list of names; the first is the current mapping.
  return TextUpToTerminator(buffer);
}

ActionResult Win32Desktop::TerminateProcess(ProcessId pid) {
  processOpens_.fetch_add(1, std::memory_order_relaxed);
  UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  if (!process) {
    return ActionResultFromError(::GetLastError());
  }
  if (!::TerminateProcess(process.Get(), 0)) {
    return ActionResultFromError(::GetLastError());
  }
  return ActionResult::Done;
}

std::intptr_t Win32Desktop::SendMessageTimeout(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                               std::intptr_t lParam) {
  DWORD_PTR result = 0;
  return static_cast<std::intptr_t>(
      ::SendMessageTimeoutW(ToHwnd(window), message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result));
}

ActionResult Win32Desktop::RequestClose(WindowHandle window) {
  DWORD_PTR result = 0;
  ::SetLastError(ERROR_SUCCESS);
  if (::SendMessageTimeoutW(ToHwnd(window), WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result)) {
    return ActionResult::Done;
  }
  // A window of a program with higher rights: UIPI refuses the message with
  // ERROR_ACCESS_DENIED; a hung one gives ERROR_TIMEOUT.
  return ActionResultFromError(::GetLastError());
}

bool Win32Desktop::PostMessage(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  return ::PostMessageW(ToHwnd(window), message, wParam, lParam) != FALSE;
}

WindowHandle Win32Desktop::FindTopLevelWindow(const std::string& className, const std::string& caption) {
  const std::wstring wideClass = ToUtf16(className);
  const std::wstring wideCaption = ToUtf16(caption);
  return FromHwnd(::FindWindowW(NullIfEmpty(wideClass), wideCaption.c_str()));
}

WindowHandle Win32Desktop::FindTopLevelWindowByClass(const std::string& className) {
  const std::wstring wideClass = ToUtf16(className);
  return FromHwnd(::FindWindowW(wideClass.c_str(), nullptr));
}

WindowHandle Win32Desktop::FindChildWindow(WindowHandle parent, const std::string& text) {
  const std::wstring wideText = ToUtf16(text);
  return FromHwnd(::FindWindowExW(ToHwnd(parent), nullptr, nullptr, wideText.c_str()));
}

WindowHandle Win32Desktop::WindowFromPoint(Point screenPoint) {
  return FromHwnd(::WindowFromPoint(POINT{screenPoint.X, screenPoint.Y}));
}

WindowHandle Win32Desktop::RootWindowFromPoint(Point screenPoint) {
  const HWND under = ::WindowFromPoint(POINT{screenPoint.X, screenPoint.Y});
  return under == nullptr ? 0 : FromHwnd(::GetAncestor(under, GA_ROOT));
}

void Win32Desktop::AllowForeground(ProcessId pid) { ::AllowSetForegroundWindow(pid); }

bool Win32Desktop::MouseButtonHeld() {
  // GetAsyncKeyState reads the physical buttons, so which one is primary does not matter.
  for (const int button : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2}) {
    if (::GetAsyncKeyState(button) & 0x8000) return true;
  }
  return false;
}

std::optional<Point> Win32Desktop::CursorPos() {
  POINT point{};
  if (!::GetCursorPos(&point)) {
    return std::nullopt;
  }
  return Point{point.x, point.y};
}

bool Win32Desktop::SetCursorPos(Point screenPoint) { return ::SetCursorPos(screenPoint.X, screenPoint.Y) != FALSE; }

namespace {

// Injected input names the physical button; a user who swapped the buttons has the
// primary one on the right.
bool ButtonsSwapped() { return ::GetSystemMetrics(SM_SWAPBUTTON) != 0; }

}  // namespace

void Win32Desktop::PressButton(unsigned long mouseEventFlags) {
  if (buttonInput_) {
    buttonInput_(mouseEventFlags);
    return;
  }
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = mouseEventFlags;  // no MOUSEEVENTF_MOVE: acts where the pointer is
  ::SendInput(1, &input, sizeof(input));
}

void Win32Desktop::MouseLeftDown() { PressButton(ButtonsSwapped() ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN); }

void Win32Desktop::MouseLeftUp() { PressButton(ButtonsSwapped() ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP); }

void Win32Desktop::SetSystemPointerFromResource(const std::string& cursorResource) {
  const std::wstring name = ToUtf16(cursorResource);
  HCURSOR shared = ::LoadCursorW(::GetModuleHandleW(nullptr), name.c_str());
  if (shared == nullptr) {
    return;
  }
  // SetSystemCursor destroys the cursor it is given, so it gets a copy of the shared one.
  UniqueCursor copy(static_cast<HCURSOR>(::CopyIcon(shared)));
  if (copy && ::SetSystemCursor(copy.Get(), kOcrNormal)) {
    copy.Release();
  }
}

void Win32Desktop::RestoreSystemPointers() { ::SystemParametersInfoW(SPI_SETCURSORS, 0, nullptr, SPIF_SENDCHANGE); }

}  // namespace quellox
