// The base of every window of the program (the main window, the rule editor and the
// picture controls): the window-procedure thunk, checked class registration and creation,
// and a guard at the message boundary, so an error that escapes a handler is shown to the
// user instead of ending the program.
#pragma once

#include <exception>
#include <string>

#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {

struct WindowClass {
  const wchar_t* Name = nullptr;
  HICON Icon = nullptr;
  HICON SmallIcon = nullptr;
  HBRUSH Background = nullptr;
};

// Creates a window of a class that is not ours (a common control); throws with the reason
// when the system refuses.
HWND CreateControl(DWORD exStyle, const wchar_t* className, const std::wstring& text, DWORD style, RECT bounds,
                   HWND parent, int id);

class Window {
 public:
  Window() = default;
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND Hwnd() const { return hwnd_; }
  // Destroys the window now, if it is still there.
  void Destroy();
  // The object behind one of our windows; nullptr for any other window.
  static Window* FromHandle(HWND hwnd);

 protected:
  // Registers the class (once per process) and creates the window with this object behind
  // it; throws with the reason when either fails.
  void CreateWindowOf(const WindowClass& windowClass, DWORD exStyle, const std::wstring& text, DWORD style, RECT bounds,
                      HWND parent, HMENU menu);

  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // An error escaped a handler. A control hands it to the window it sits on; a window
  // without a better place shows a plain error box.
  virtual void ShowError(const std::string& text);
  // The window is gone (WM_NCDESTROY); Hwnd() is null from here on.
  virtual void Destroyed() {}

  // Runs one step of a handler: an error it raises is shown, and the rest of the handler
  // goes on (the steps after it may be what ends the program).
  template <typename Step>
  void Guarded(Step&& step) noexcept {
    try {
      step();
    } catch (const std::exception& e) {
      ReportError(e.what());
    } catch (...) {
      ReportError("未知错误");
    }
  }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void ReportError(const std::string& text) noexcept;

  HWND hwnd_ = nullptr;
};

}  // namespace quellox
