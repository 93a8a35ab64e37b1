#include "platform/win32/adapters/Win32Desktop.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/TopLevelListing.h"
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
constexpr DWORD kLongestPathChars = 32768;
constexpr DWORD kDosDeviceBufferChars = MAX_PATH;
constexpr UINT kOcrNormal = 32512;
constexpr ULONGLONG kReleaseWaitMs = 100;

}  // namespace

Win32Desktop::Win32Desktop(ButtonInput buttonInput)
    : buttonInput_(std::move(buttonInput)), wineShortcut_(RunningOnWine()) {}

namespace {

// The listings of the real system.
class SystemLister final : public TopLevelLister {
 public:
  std::vector<WindowHandle> DesktopWindows() override {
    std::vector<WindowHandle> listed;
    ::EnumDesktopWindows(nullptr, CollectWindow, reinterpret_cast<LPARAM>(&listed));
    return listed;
  }
  WindowHandle LastSibling(WindowHandle window) override { return FromHwnd(::GetWindow(ToHwnd(window), GW_HWNDLAST)); }
  bool IsDesktopChild(WindowHandle window) override {
    return ::GetAncestor(ToHwnd(window), GA_PARENT) == ::GetDesktopWindow();
  }
  std::vector<WindowHandle> AllTopLevel() override {
    std::vector<WindowHandle> windows;
    ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
  }
};

}  // namespace

bool RunningOnWine() {
  static const bool onWine = [] {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return onWine;
}

// One list taken at once, in Z order, topmost first; a GetWindow(GW_HWNDNEXT) walk can
// loop, or run onto a destroyed window, while windows come and go.
std::vector<WindowHandle> Win32Desktop::TopLevelWindows() {
  // Under Wine, EnumWindows asks the wineserver once more for every window, to check that
  // it still exists (the caller copes with a window that has gone anyway), which doubles
  // the cost of a check cycle; one EnumDesktopWindows cut after the bottom window gives the
  // same list in one request. Windows has no such cost, and its GW_HWNDLAST from a topmost
  // window stops at the last topmost one: there EnumWindows as it is.
  SystemLister lister;
  return ListTopLevelWindows(lister, wineShortcut_);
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

namespace {

using DwmGetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);

// dwmapi.dll from the system folder, looked up once: Quellox.exe links nothing of the
// window manager, so it still starts where the DLL cannot be loaded.
DwmGetWindowAttributeFn DwmGetWindowAttributeOnce() {
  static const DwmGetWindowAttributeFn function = [] {
    const HMODULE dwm = ::LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return dwm == nullptr ? nullptr
                          : reinterpret_cast<DwmGetWindowAttributeFn>(
                                reinterpret_cast<void*>(::GetProcAddress(dwm, "DwmGetWindowAttribute")));
  }();
  return function;
}

constexpr DWORD kDwmwaCloaked = 14;

}  // namespace

bool Win32Desktop::IsCloaked(WindowHandle window) {
  const DwmGetWindowAttributeFn get = DwmGetWindowAttributeOnce();
  DWORD cloaked = 0;
  return get != nullptr && SUCCEEDED(get(ToHwnd(window), kDwmwaCloaked, &cloaked, sizeof(cloaked))) && cloaked != 0;
}

WindowHandle Win32Desktop::RootWindow(WindowHandle window) { return FromHwnd(::GetAncestor(ToHwnd(window), GA_ROOT)); }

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
  // A deep folder gives a native path longer than MAX_PATH; the system says how much it
  // wanted only by failing, so the buffer grows until the name fits or cannot (32767).
  for (DWORD chars = kImageBufferChars;; chars = std::min<DWORD>(chars * 4, kLongestPathChars)) {
    std::vector<wchar_t> buffer(chars);
    DWORD copied = chars;
    if (::QueryFullProcessImageNameW(process.Get(), PROCESS_NAME_NATIVE, buffer.data(), &copied)) {
      return ToUtf8(std::wstring_view(buffer.data(), std::min<std::size_t>(copied, buffer.size())));
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || chars == kLongestPathChars) return {};
  }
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

// The system's folder, not GetWindowsDirectoryW: on a terminal server that one is a
// folder of the user's own.
std::string Win32Desktop::WindowsDirectory() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const UINT length = ::GetSystemWindowsDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return ToUtf8(std::wstring_view(buffer.data(), length));
    buffer.resize(length + 1);
  }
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

namespace {

// Absolute input on the virtual desktop counts 0..65535 across all screens; rounded up so
// that the system, which rounds down on the way back, lands on the very pixel.
long NormalizedCoordinate(int position, int origin, int extent) {
  if (extent <= 0) return 0;
  const long long offset = static_cast<long long>(position) - origin;
  return static_cast<long>((offset * 65536 + extent - 1) / extent);
}

}  // namespace

void Win32Desktop::PressButton(unsigned long buttonFlags, Point at) {
  const unsigned long flags = buttonFlags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  const long dx =
      NormalizedCoordinate(at.X, ::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
  const long dy =
      NormalizedCoordinate(at.Y, ::GetSystemMetrics(SM_YVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
  if (buttonInput_) {
    buttonInput_(flags, dx, dy);
    return;
  }
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = dx;
  input.mi.dy = dy;
  input.mi.dwFlags = flags;
  ::SendInput(1, &input, sizeof(input));
}

void Win32Desktop::MouseLeftDown(Point at) {
  PressButton(ButtonsSwapped() ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN, at);
}

bool Win32Desktop::MouseLeftUp(Point at) {
  const bool swapped = ButtonsSwapped();
  PressButton(swapped ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP, at);
  if (buttonInput_) return true;
  // SendInput only queues the events. The system has taken the release once the physical
  // button reads up again; a hook that holds up the input queue gets a moment, no more.
  const int button = swapped ? VK_RBUTTON : VK_LBUTTON;
  const ULONGLONG until = ::GetTickCount64() + kReleaseWaitMs;
  while ((::GetAsyncKeyState(button) & 0x8000) != 0) {
    if (::GetTickCount64() >= until) return false;
    ::Sleep(1);
  }
  return true;
}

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
