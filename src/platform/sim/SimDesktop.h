// A scripted desktop: windows, their processes and the pointer, on the SimEventLoop clock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/SimEventLoop.h"
#include "ports/Desktop.h"

namespace quellox {

// What a window does when it is sent or posted WM_CLOSE.
enum class CloseReaction {
  Close,         // destroyed after CloseDelayMs (at once when 0)
  Ignore,        // stays as it is
  Hang,          // a hung window: a close send times out after 1000 ms, a text send after
                 // kTextMessageTimeoutMs; the window stays
  Busy,          // a busy program: a close send times out after 1000 ms, and the request is
                 // handled CloseDelayMs after it came: the window is destroyed then
  Hide,          // becomes invisible but goes on existing
  CloseOnClick,  // ignores WM_CLOSE; a click inside ClickArea destroys it
};

struct SimWindowOptions {
  std::string Caption;
  std::string ClassName = "SimWindow";
  Rect Bounds{100, 100, 500, 400};
  bool Visible = true;
  bool Enabled = true;
  bool Cloaked = false;  // visible, yet not on the screen (another virtual desktop)
  ProcessId Process = 0;
  // A plain overlapped window unless a test says otherwise.
  WindowShape Shape{.Resizable = true};
  WindowHandle Parent = 0;  // nonzero: a child of that window instead of a top-level window
  bool AtBottom = false;    // top-level: below every other window instead of on top
  CloseReaction OnClose = CloseReaction::Close;
  int CloseDelayMs = 0;
  // A program that takes this long to answer a close send (under 1000 ms): the send
  // returns handled then, and CloseDelayMs counts from there.
  int AnswerDelayMs = 0;
  Rect ClickArea;  // screen coordinates, for CloseReaction::CloseOnClick
};

struct SimProcessOptions {
  std::string ImageDevicePath;  // \Device\HarddiskVolume2\...
  bool CanOpen = true;
  bool CanTerminate = true;
  // Runs with higher rights than we do, as an administrator's program next to an ordinary
  // user's Quellox on Windows: its windows refuse our messages and drop our input, and the
  // process cannot be ended (its path can still be read with limited query access).
  bool Elevated = false;
};

// One message that reached a window through a send or a post.
struct SimMessage {
  WindowHandle Window = 0;
  unsigned Message = 0;
  std::int64_t AtMs = 0;
  bool Posted = false;
};

class SimDesktop : public Desktop {
 public:
  explicit SimDesktop(SimEventLoop& loop);

  // Scripting.
  WindowHandle AddWindow(const SimWindowOptions& options);
  void Destroy(WindowHandle window);
  void SetVisible(WindowHandle window, bool visible);
  void SetCaption(WindowHandle window, const std::string& caption);
  void SetBounds(WindowHandle window, const Rect& bounds);
  void BringToTop(WindowHandle window);
  void AddProcess(ProcessId pid, const SimProcessOptions& options);
  void SetDrive(char letter, const std::string& deviceName);
  // %SystemRoot%; C:\Windows unless a test moves it.
  void SetWindowsDirectory(std::string dir) { windowsDir_ = std::move(dir); }
  // The user holds a mouse button down (or lets it go).
  void SetUserButtonHeld(bool held) { userButtonHeld_ = held; }

  // Inspection.
  bool Exists(WindowHandle window) const;
  bool ProcessAlive(ProcessId pid) const;
  // The first top-level window in Z order with exactly this caption; 0 when none.
  WindowHandle FindByCaption(const std::string& caption) const;
  std::vector<WindowHandle> WindowsOf(ProcessId pid) const;
  std::int64_t ProcessOpens() const { return processOpens_; }
  // Calls made through the Desktop port, each a system call or more on Windows.
  std::int64_t PortCalls() const { return portCalls_; }
  std::int64_t CloseSends() const { return closeSends_; }
  std::int64_t Clicks() const { return clicks_; }
  std::int64_t Terminations() const { return terminations_; }
  const std::vector<Point>& ClickPoints() const { return clickPoints_; }
  // The top-level window under each click, 0 where there was none.
  const std::vector<WindowHandle>& ClickTargets() const { return clickTargets_; }
  // Processes allowed to take the foreground, in order, each with how many messages had
  // reached windows before the call (Messages().size() then).
  const std::vector<std::pair<ProcessId, std::size_t>>& ForegroundAllowed() const { return foregroundAllowed_; }
  // Pointer moves made through the port.
  std::int64_t PointerMoves() const { return pointerMoves_; }
  const std::vector<SimMessage>& Messages() const { return messages_; }
  // Close requests that the system refused before they reached the window (UIPI).
  const std::vector<SimMessage>& RefusedMessages() const { return refused_; }
  // The cursor resource shown as the system pointer; empty while the user's pointers are in place.
  const std::string& SystemPointer() const { return systemPointer_; }
  void ResetCounters();
  // The next this many listings of the top-level windows throw, as an adapter does when
  // the system refuses the list.
  int ListingFailures = 0;
  // Whether the system takes an injected release at once; false plays an input queue
  // that a slow hook holds up.
  bool ReleaseTaken = true;

  // Desktop.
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

 private:
  struct Window {
    SimWindowOptions Options;
    std::vector<WindowHandle> Children;
  };

  Window* Find(WindowHandle window);
  const Window* Find(WindowHandle window) const;
  void DeliverClose(WindowHandle window);
  WindowHandle WindowAt(Point screenPoint) const;
  WindowHandle RootOf(WindowHandle window) const;
  // The window belongs to a process with higher rights than ours.
  bool Elevated(WindowHandle window) const;

  SimEventLoop& loop_;
  std::map<WindowHandle, Window> windows_;
  std::vector<WindowHandle> zOrder_;  // top-level windows, topmost first
  std::map<ProcessId, SimProcessOptions> processes_;
  std::map<char, std::string> drives_;
  std::string windowsDir_ = "C:\\Windows";
  WindowHandle nextHandle_ = 0x10010;
  Point cursor_{640, 400};
  std::optional<Point> pressedAt_;
  bool userButtonHeld_ = false;
  std::string systemPointer_;
  std::int64_t processOpens_ = 0;
  std::int64_t portCalls_ = 0;
  std::int64_t closeSends_ = 0;
  std::int64_t clicks_ = 0;
  std::int64_t terminations_ = 0;
  std::int64_t pointerMoves_ = 0;
  std::vector<Point> clickPoints_;
  std::vector<WindowHandle> clickTargets_;
  std::vector<SimMessage> messages_;
  std::vector<SimMessage> refused_;
  std::vector<std::pair<ProcessId, std::size_t>> foregroundAllowed_;
};

}  // namespace quellox
