// The desktop: top-level windows, their owning processes, and pointer input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ports/Types.h"

namespace quellox {

// The picker asks the window under the pointer for its text on every tick of a drag: a hung
// window must cost it a moment, not the whole editor.
inline constexpr int kTextMessageTimeoutMs = 100;

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Top-level windows in Z order, topmost first (the order EnumWindows gives), hidden
  // ones included: one list taken at once.
  virtual std::vector<WindowHandle> TopLevelWindows() = 0;

  // GetWindowTextW, at most maxChars UTF-16 units; empty when none.
  virtual std::string WindowText(WindowHandle window, int maxChars) = 0;
  // WM_GETTEXTLENGTH by a send that gives up after kTextMessageTimeoutMs (at once for a
  // window the system already takes for hung); <= 0 when the window has no text or did
  // not answer.
  virtual long TextLengthByMessage(WindowHandle window) = 0;
  // WM_GETTEXT by such a send, at most maxChars UTF-16 units; empty when it did not answer.
  virtual std::string TextByMessage(WindowHandle window, int maxChars) = 0;
  // GetClassNameW, at most maxChars UTF-16 units; empty when it fails.
  virtual std::string ClassName(WindowHandle window, int maxChars) = 0;
  // GetWindowRect in screen coordinates; nullopt when the window is gone.
  virtual std::optional<Rect> WindowRect(WindowHandle window) = 0;
  // IsWindow: false once the window is destroyed.
  virtual bool IsWindow(WindowHandle window) = 0;
  // IsWindowVisible: a window that no longer exists is not visible.
  virtual bool IsVisible(WindowHandle window) = 0;
  // Only the tests ask (whether a window takes input).
  virtual bool IsEnabled(WindowHandle window) = 0;
  // Cloaked by the window manager (DWMWA_CLOAKED): on another virtual desktop, or a
  // suspended Store app's frame. Such a window passes IsVisible and is not on screen.
  virtual bool IsCloaked(WindowHandle window) = 0;
  // GetAncestor(GA_ROOT): the top-level window a window belongs to; 0 when it is gone.
  virtual WindowHandle RootWindow(WindowHandle window) = 0;
  // Its style, extended style and owner; all false when the window is gone.
  virtual WindowShape ShapeOf(WindowHandle window) = 0;
  // GetWindowThreadProcessId; 0 when the window is gone.
  virtual ProcessId WindowProcessId(WindowHandle window) = 0;

  // The image path of the process opened with limited query access, in device form
  // (\Device\HarddiskVolume2\...); empty when it cannot be opened or read.
  virtual std::string ProcessImageDevicePath(ProcessId pid) = 0;
  // QueryDosDeviceW("X:"), first name only; empty when the query fails.
  virtual std::string DosDeviceName(char driveLetter) = 0;
  // The system's Windows folder (GetSystemWindowsDirectoryW, %SystemRoot%), as a drive-letter
  // path; empty when unknown.
  virtual std::string WindowsDirectory() = 0;
  // Opens with terminate access and terminates with exit code 0.
  virtual ActionResult TerminateProcess(ProcessId pid) = 0;

  // SendMessageTimeoutW with SMTO_ABORTIFHUNG and 1000 ms; nonzero when handled.
  virtual std::intptr_t SendMessageTimeout(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                           std::intptr_t lParam) = 0;
  // WM_CLOSE by SendMessageTimeoutW (SMTO_ABORTIFHUNG, 1000 ms), with what came of it.
  virtual ActionResult RequestClose(WindowHandle window) = 0;
  virtual bool PostMessage(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;

  // FindWindowW: a top-level window with this class and this caption (exact).
  virtual WindowHandle FindTopLevelWindow(const std::string& className, const std::string& caption) = 0;
  // A top-level window of this class, any caption; 0 when none.
  virtual WindowHandle FindTopLevelWindowByClass(const std::string& className) = 0;
  // FindWindowExW: a direct child of parent with this window text, any class.
  virtual WindowHandle FindChildWindow(WindowHandle parent, const std::string& text) = 0;
  // WindowFromPoint.
  virtual WindowHandle WindowFromPoint(Point screenPoint) = 0;
  // The top-level window that a click at the point would reach; 0 when none.
  virtual WindowHandle RootWindowFromPoint(Point screenPoint) = 0;

  // AllowSetForegroundWindow: the process may take the foreground, which it may not on
  // its own when it was not the last to get input.
  virtual void AllowForeground(ProcessId pid) = 0;

  // Pointer.
  virtual std::optional<Point> CursorPos() = 0;
  virtual bool SetCursorPos(Point screenPoint) = 0;
  // Whether the user holds a mouse button down now.
  virtual bool MouseButtonHeld() = 0;
  // Synthesized primary button press / release (the right one when the user swapped the
  // buttons) at `at`, in screen coordinates: the event carries the spot itself, so no
  // other move of the pointer can put it elsewhere, and it moves the pointer there.
  virtual void MouseLeftDown(Point at) = 0;
  // True once the system has taken the release: only then may the pointer be put back, or
  // the release would land where it was put. False when it did not in a moment.
  virtual bool MouseLeftUp(Point at) = 0;
  // Makes the named cursor resource the system's normal pointer (SetSystemCursor OCR_NORMAL).
  virtual void SetSystemPointerFromResource(const std::string& cursorResource) = 0;
  // SystemParametersInfoW(SPI_SETCURSORS, SPIF_SENDCHANGE): the user's pointers come back.
  virtual void RestoreSystemPointers() = 0;
};

}  // namespace quellox
