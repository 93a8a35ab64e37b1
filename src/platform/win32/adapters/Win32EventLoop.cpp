#include "platform/win32/adapters/Win32EventLoop.h"

#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {

LocalTime Win32EventLoop::Now() {
  SYSTEMTIME st{};
  ::GetLocalTime(&st);
  return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

void Win32EventLoop::Sleep(int milliseconds) { ::Sleep(milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0); }

void Win32EventLoop::PumpPending() {
  MSG msg{};
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The quit request belongs to the outer message loop: put it back and stop here.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

void Win32EventLoop::PostQuit(int exitCode) { ::PostQuitMessage(exitCode); }

}  // namespace quellox
