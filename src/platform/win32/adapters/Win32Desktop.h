// The desktop port on the real window manager, processes and pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ports/Desktop.h"

namespace quellox {

// Whether this program runs under Wine rather than Windows (ntdll exports
// wine_get_version there), for shortcuts that are right only on Wine.
bool RunningOnWine();

// What a failed SendMessageTimeoutW, OpenProcess or TerminateProcess said through
// GetLastError: a refusal (UIPI, an access check), a time-out, or something else.
ActionResult ActionResultFromError(unsigned long error);

class Win32Desktop final : public Desktop {
 public:
  // The pointer's button presses go to SendInput as its MOUSEEVENTF_ flags and normalized
  // coordinates; a test may take them instead to see which physical button a press names
  // and where it lands.
  using ButtonInput = std::function<void(unsigned long mouseEventFlags, long dx, long dy)>;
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
  bool IsCloaked(WindowHandle window) override;
  WindowHandle RootWindow(WindowHandle window) override;
  WindowShape ShapeOf(WindowHandle window) override;
  ProcessId WindowProcessId(WindowHandle window) override;

  std::string ProcessImageDevicePath(ProcessId pid) override;
  std::string DosDeviceName(char driveLetter) override;
  std::string WindowsDirectory() override;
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
  void MouseLeftDown(Point at) override;
  bool MouseLeftUp(Point at) override;
  void SetSystemPointerFromResource(const std::string& cursorResource) override;
  void RestoreSystemPointers() override;

  // Whether the listing of top-level windows takes Wine's cheaper way.
  bool WineShortcut() const { return wineShortcut_; }
  // How many times a process was opened (query or terminate), for tests and benchmarks.
  std::uint64_t ProcessOpenCount() const { return processOpens_.load(std::memory_order_relaxed); }

 private:
  void PressButton(unsigned long buttonFlags, Point at);

  ButtonInput buttonInput_;
  bool wineShortcut_ = false;
  std::atomic<std::uint64_t> processOpens_{0};
};

}  // namespace quellox
