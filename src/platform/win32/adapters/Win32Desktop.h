// The desktop port on the real window manager, processes and pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ports/Desktop.h"

namespace quellox {

// The desktop's own top-level windows from a listing that may go on with message-only
// windows after them: everything up to and with `last`, the bottom one of the desktop's
// windows. Nothing when `last` is not in the listing (the desktop changed in between).
std::optional<std::vector<WindowHandle>> DesktopWindowsUpTo(std::vector<WindowHandle> listed, WindowHandle last);

// What a failed SendMessageTimeoutW, OpenProcess or TerminateProcess said through
// GetLastError: a refusal (UIPI, an access check), a time-out, or something else.
ActionResult ActionResultFromError(unsigned long error);

class Win32Desktop final : public Desktop {
 public:
  // The pointer's button presses go to SendInput as its MOUSEEVENTF_ flags; a test may take
  // them instead to see which physical button a press names.
  using ButtonInput = std::function<void(unsigned long mouseEventFlags)>;
  explicit Win32Desktop(ButtonInput buttonInput = {});

  std::vector<WindowHandle> TopLevelWindows() override;

  std::string WindowText(WindowHandle window, int maxChars) override;
  long TextLengthByMessage(WindowHandle window) override;
  std::string TextByMessage(WindowHandle window, int maxChars) override;
  std::string ClassName(WindowHandle window, int maxChars) override;
  std::optional<Rect> WindowRect(WindowHandle window) override;
  bool IsWindow(WindowHandle window) override;
  bool IsVisible(WindowHandle window) override;
  bool IsEnabled(WindowHandle window) override;
  WindowShape ShapeOf(WindowHandle window) override;
  ProcessId WindowProcessId(WindowHandle window) override;

  std::string ProcessImageDevicePath(ProcessId pid) override;
  std::string DosDeviceName(char driveLetter) override;
  ActionResult TerminateProcess(ProcessId pid) override;

  std::intptr_t SendMessageTimeout(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                   std::intptr_t lParam) override;
  ActionResult RequestClose(WindowHandle window) override;
  bool PostMessage(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;

  WindowHandle FindTopLevelWindow(const std::string& className, const std::string& caption) override;
  WindowHandle FindTopLevelWindowByClass(const std::string& className) override;
  WindowHandle FindChildWindow(WindowHandle parent, const std::string& text) override;
  WindowHandle WindowFromPoint(Point screenPoint) override;
  WindowHandle RootWindowFromPoint(Point screenPoint) override;

  void AllowForeground(ProcessId pid) override;
  std::optional<Point> CursorPos() override;
  bool MouseButtonHeld() override;
  bool SetCursorPos(Point screenPoint) override;
  void MouseLeftDown() override;
  void MouseLeftUp() override;
  void SetSystemPointerFromResource(const std::string& cursorResource) override;
  void RestoreSystemPointers() override;

  // How many times a process was opened (query or terminate), for tests and benchmarks.
  std::uint64_t ProcessOpenCount() const { return processOpens_.load(std::memory_order_relaxed); }

 private:
  void PressButton(unsigned long mouseEventFlags);

  ButtonInput buttonInput_;
  std::atomic<std::uint64_t> processOpens_{0};
};

}  // namespace quellox
