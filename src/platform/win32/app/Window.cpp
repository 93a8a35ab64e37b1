/*
 * Ties each native window to a C++ object through the window's user data. Creation passes the
 * object's pointer along, Proc stores it at WM_NCCREATE, and later messages find it there and go
 * to the virtual OnMessage. WM_NCDESTROY cuts the tie. Exceptions from handlers stop in Proc and
 * climb to the root window's object for display.
 */
#include "platform/win32/app/Window.h"

#include <exception>
#include <set>
#include <stdexcept>

#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/Win32Check.h"

namespace quellox {

namespace {

void Register(const WindowClass& windowClass, WNDPROC proc) {
  static std::set<std::wstring> registered;
  // The name alone is the key: a later call with the same name but other icons or background keeps
  // the first registration. A name is added only after success, so a failed one is tried again.
  if (registered.contains(windowClass.Name)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = windowClass.Icon;
  wc.hIconSm = windowClass.SmallIcon;
  wc.hbrBackground = windowClass.Background;
  wc.lpszClassName = windowClass.Name;
  ThrowSystemErrorIf(!::RegisterClassExW(&wc), "window class " + ToUtf8(windowClass.Name) + " cannot be registered");
  registered.insert(windowClass.Name);
}

}  // namespace

HWND CreateControl(DWORD exStyle, const wchar_t* className, const std::wstring& text, DWORD style, RECT bounds,
                   HWND parent, int id) {
  // The system wants a size, not a right and bottom edge: left 10 and right 110 give width 100.
  // For a child window the menu argument carries the control id.
  HWND control =
      ::CreateWindowExW(exStyle, className, text.c_str(), style, bounds.left, bounds.top, bounds.right - bounds.left,
                        bounds.bottom - bounds.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                        ::GetModuleHandleW(nullptr), nullptr);
  ThrowSystemErrorIf(!control, "control " + ToUtf8(className) + " cannot be created");
  return control;
}

Window::~Window() {
  // The derived part is already gone here, so the tie is cut first: messages sent during
  // destruction get default handling, and Destroyed() does not run.
  if (hwnd_) {
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd_);
  }
}

void Window::Destroy() {
  if (hwnd_) ::DestroyWindow(hwnd_);
}

Window* Window::FromHandle(HWND hwnd) {
  // The class's procedure, not the window's: a tooltip may have subclassed the window.
  if (!hwnd || ::GetClassLongPtrW(hwnd, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(&Window::Proc)) return nullptr;
  return reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void Window::CreateWindowOf(const WindowClass& windowClass, DWORD exStyle, const std::wstring& text, DWORD style,
                            RECT bounds, HWND parent, HMENU menu) {
  Register(windowClass, &Window::Proc);
  ::CreateWindowExW(exStyle, windowClass.Name, text.c_str(), style, bounds.left, bounds.top, bounds.right - bounds.left,
                    bounds.bottom - bounds.top, parent, menu, ::GetModuleHandleW(nullptr), this);
  // Proc sets hwnd_ during the call and clears it again if creation fails after WM_NCCREATE, so it
  // tells the outcome.
  ThrowSystemErrorIf(!hwnd_, "window " + ToUtf8(windowClass.Name) + " cannot be created");
}

LRESULT Window::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

void Window::ShowError(const std::string& text) {
  HWND root = ::GetAncestor(hwnd_, GA_ROOT);
  // The test against this ends the hand-over at the root, which would otherwise call itself
  // forever.
  if (Window* form = FromHandle(root); form && form != this) {
    form->ShowError(text);
    return;
  }
  ::MessageBoxW(root, ToUtf16(text).c_str(), L"Quellox", MB_OK | MB_ICONERROR);
}

void Window::ReportError(const std::string& text) noexcept {
  try {
    ShowError(text);
  } catch (...) {
    // Nowhere left to show it; the program goes on.
  }
}

LRESULT CALLBACK Window::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE has stored the object.
  if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    self->Destroyed();
    // Uses the local hwnd because hwnd_ is already null; self is not touched after Destroyed().
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
  try {
    return self->OnMessage(message, wParam, lParam);
  } catch (const std::exception& e) {
    self->ReportError(e.what());
  } catch (...) {
    self->ReportError("未知错误");
  }
  // A paint that failed must not be asked for again and again.
  if (message == WM_PAINT) ::ValidateRect(hwnd, nullptr);
  // After a failed WM_CREATE, 0 lets creation go on; after a failed WM_NCCREATE it stops it.
  return 0;
}

}  // namespace quellox
