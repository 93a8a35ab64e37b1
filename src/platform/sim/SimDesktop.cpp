/*
 * Plays a desktop out of in-memory tables: windows keyed by handle, a front-to-back list of the
 * top-level ones, processes and drives. Scripting calls change the tables directly, while the
 * calls of the Desktop port also add to portCalls_ and may record messages or clicks. Close
 * requests, sent or posted, meet in DeliverClose, which acts on the window's OnClose reaction;
 * clicks are resolved by hit-testing the same tables. Waits and delayed closes go through the
 * shared SimEventLoop. A handle must leave windows_ and zOrder_ together, because walks over
 * zOrder_ use Find's result unchecked.
 */
#include "platform/sim/SimDesktop.h"

#include <algorithm>
#include <stdexcept>

#include "system/StringFunctions.h"

namespace quellox {
namespace {

// The longest prefix of utf8 that fits in maxUnits UTF-16 code units; a character
// that would be cut in half is left out.
std::string TruncateUtf16Units(const std::string& utf8, int maxUnits) {
  int units = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length of the UTF-8 sequence; only four-byte characters need a
    // surrogate pair, so two units. With maxUnits 3, "aé😀" gives 1 + 1 units, then 2 + 2 > 3 stops
    // the loop and the first three bytes are returned.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const int needed = length == 4 ? 2 : 1;
    if (units + needed > maxUnits) break;
    units += needed;
    i += length;
  }
  // A sequence broken off at the end of the string can carry i past its size, hence the min.
  return utf8.substr(0, std::min(i, utf8.size()));
}

int Utf16Length(const std::string& utf8) {
  int units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    // Continuation bytes (10xxxxxx) add nothing, so each character is counted once, at its lead
    // byte.
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Left and top belong to the rectangle, right and bottom do not: with Left 100 and Right 500, X =
// 499 is inside and X = 500 is not.
bool Contains(const Rect& r, Point p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }

}  // namespace

SimDesktop::SimDesktop(SimEventLoop& loop) : loop_(loop) {}

// Handles run 0x10010, 0x10020 and so on and are not given out again, so a stale handle can't come
// to mean a newer window. A child goes into its parent's Children and stays out of zOrder_, which
// holds top-level windows only.
WindowHandle SimDesktop::AddWindow(const SimWindowOptions& options) {
  const WindowHandle handle = nextHandle_;
  nextHandle_ += 0x10;
  windows_[handle] = Window{options, {}};
  if (options.Parent != 0) {
    if (Window* parent = Find(options.Parent)) parent->Children.push_back(handle);
  } else if (options.AtBottom) {
    zOrder_.push_back(handle);
  } else {
    zOrder_.insert(zOrder_.begin(), handle);
  }
  return handle;
}

void SimDesktop::Destroy(WindowHandle window) {
  Window* found = Find(window);
  if (!found) return;
  // A copy, because each child's Destroy erases that child from found->Children while this loop
  // runs.
  const std::vector<WindowHandle> children = found->Children;
  const WindowHandle parent = found->Options.Parent;
  for (const WindowHandle child : children) Destroy(child);
  // Does nothing for a top-level window, whose parent is 0, a handle that AddWindow doesn't give
  // out.
  if (Window* owner = Find(parent)) std::erase(owner->Children, window);
  std::erase(zOrder_, window);
  windows_.erase(window);
}

void SimDesktop::SetVisible(WindowHandle window, bool visible) {
  if (Window* found = Find(window)) found->Options.Visible = visible;
}

void SimDesktop::SetCaption(WindowHandle window, const std::string& caption) {
  if (Window* found = Find(window)) found->Options.Caption = caption;
}

void SimDesktop::SetBounds(WindowHandle window, const Rect& bounds) {
  if (Window* found = Find(window)) found->Options.Bounds = bounds;
}

void SimDesktop::BringToTop(WindowHandle window) {
  // Children and unknown handles aren't in zOrder_, so erase returns 0 and nothing is inserted.
  if (std::erase(zOrder_, window) > 0) zOrder_.insert(zOrder_.begin(), window);
}

void SimDesktop::AddProcess(ProcessId pid, const SimProcessOptions& options) { processes_[pid] = options; }

// Stored under the lower-case letter, as DosDeviceName looks it up, so 'C' and 'c' are one drive.
void SimDesktop::SetDrive(char letter, const std::string& deviceName) { drives_[LowerAscii(letter)] = deviceName; }

bool SimDesktop::Exists(WindowHandle window) const { return Find(window) != nullptr; }

bool SimDesktop::ProcessAlive(ProcessId pid) const { return processes_.contains(pid); }

WindowHandle SimDesktop::FindByCaption(const std::string& caption) const {
  for (const WindowHandle handle : zOrder_) {
    if (Find(handle)->Options.Caption == caption) return handle;
  }
  return 0;
}

// Goes through windows_, so children with this process id are listed too, in ascending handle
// order, which is the order of creation.
std::vector<WindowHandle> SimDesktop::WindowsOf(ProcessId pid) const {
  std::vector<WindowHandle> result;
  for (const auto& [handle, window] : windows_) {
    if (window.Options.Process == pid) result.push_back(handle);
  }
  return result;
}

// Clears what was counted and recorded; windows, processes, drives and the pointer stay as they
// are.
void SimDesktop::ResetCounters() {
  processOpens_ = closeSends_ = clicks_ = terminations_ = portCalls_ = pointerMoves_ = 0;
  clickPoints_.clear();
  clickTargets_.clear();
  refused_.clear();
  messages_.clear();
}

std::vector<WindowHandle> SimDesktop::TopLevelWindows() {
  ++portCalls_;
  // Counts down by itself: with ListingFailures at 2, two calls throw and the third returns the
  // list. A failed call still counts in portCalls_.
  if (ListingFailures > 0) {
    --ListingFailures;
    throw std::runtime_error("the window list could not be taken");
  }
  return zOrder_;
}

// Reads the stored caption without asking the window, so a hung window answers at once here,
// unlike in TextByMessage.
std::string SimDesktop::WindowText(WindowHandle window, int maxChars) {
  ++portCalls_;
  const Window* found = Find(window);
  return found ? TruncateUtf16Units(found->Options.Caption, maxChars) : std::string();
}

long SimDesktop::TextLengthByMessage(WindowHandle window) {
  ++portCalls_;
  const Window* found = Find(window);
  // OnClose also decides whether the window is hung for text messages: the caller loses the whole
  // time-out and gets 0, the same result as for an empty caption or an unknown window.
  if (found && found->Options.OnClose == CloseReaction::Hang) {
    loop_.Sleep(kTextMessageTimeoutMs);  // a hung window answers no message
    return 0;
  }
  return found ? Utf16Length(found->Options.Caption) : 0;
}

std::string SimDesktop::TextByMessage(WindowHandle window, int maxChars) {
  ++portCalls_;
  const Window* found = Find(window);
  if (found && found->Options.OnClose == CloseReaction::Hang) {
    loop_.Sleep(kTextMessageTimeoutMs);
    return {};
  }
  return found ? TruncateUtf16Units(found->Options.Caption, maxChars) : std::string();
}

std::string SimDesktop::ClassName(WindowHandle window, int maxChars) {
  ++portCalls_;
  const Window* found = Find(window);
  return found ? TruncateUtf16Units(found->Options.ClassName, maxChars) : std::string();
}

std::optional<Rect> SimDesktop::WindowRect(WindowHandle window) {
  ++portCalls_;
  const Window* found = Find(window);
  if (!found) return std::nullopt;
  return found->Options.Bounds;
}

bool SimDesktop::IsWindow(WindowHandle window) {
  ++portCalls_;
  return Exists(window);
}

bool SimDesktop::IsVisible(WindowHandle window) {
  ++portCalls_;
  const Window* found = Find(window);
  return found && found->Options.Visible;
}

bool SimDesktop::IsEnabled(WindowHandle window) {
  ++portCalls_;
  const Window* found = Find(window);
  return found && found->Options.Enabled;
}

bool SimDesktop::IsCloaked(WindowHandle window) {
  ++portCalls_;
  const Window* found = Find(window);
  return found && found->Options.Cloaked;
}

WindowHandle SimDesktop::RootWindow(WindowHandle window) {
  ++portCalls_;
  // RootOf hands an unknown handle back unchanged, so existence is checked first to return 0 for
  // it.
  return Find(window) ? RootOf(window) : 0;
}

WindowShape SimDesktop::ShapeOf(WindowHandle window) {
  ++portCalls_;
  const Window* found = Find(window);
  return found ? found->Options.Shape : WindowShape{};
}

ProcessId SimDesktop::WindowProcessId(WindowHandle window) {
  ++portCalls_;
  const Window* found = Find(window);
  return found ? found->Options.Process : 0;
}

std::string SimDesktop::ProcessImageDevicePath(ProcessId pid) {
  ++portCalls_;
  // Counts attempts, including those for unknown processes and ones that can't be opened. Elevated
  // plays no part here; only CanOpen bars the path.
  ++processOpens_;
  const auto found = processes_.find(pid);
  if (found == processes_.end() || !found->second.CanOpen) return {};
  return found->second.ImageDevicePath;
}

std::string SimDesktop::DosDeviceName(char driveLetter) {
  ++portCalls_;
  const auto found = drives_.find(LowerAscii(driveLetter));
  return found == drives_.end() ? std::string() : found->second;
}

std::string SimDesktop::WindowsDirectory() {
  ++portCalls_;
  return windowsDir_;
}

ActionResult SimDesktop::TerminateProcess(ProcessId pid) {
  ++portCalls_;
  const auto found = processes_.find(pid);
  if (found == processes_.end()) return ActionResult::Failed;
  if (!found->second.CanTerminate || found->second.Elevated) return ActionResult::Denied;
  // The process goes first, then its windows, without a WM_CLOSE and whatever their OnClose says.
  // WindowsOf returns its own list, and a child already destroyed with its parent is skipped by
  // Destroy.
  processes_.erase(found);
  ++terminations_;
  for (const WindowHandle window : WindowsOf(pid)) Destroy(window);
  return ActionResult::Done;
}

// Returns 1 when the window handled the message, and 0 for a time-out, an unknown window or one
// with higher rights. Messages other than WM_CLOSE are only recorded, though a hung window makes
// them time out too.
std::intptr_t SimDesktop::SendMessageTimeout(WindowHandle window, unsigned message, std::uintptr_t /*wParam*/,
                                             std::intptr_t /*lParam*/) {
  ++portCalls_;
  Window* found = Find(window);
  if (!found || Elevated(window)) return 0;
  // Recorded before any sleep, so AtMs is the time of sending and a send that times out is listed
  // as well.
  messages_.push_back({window, message, loop_.NowMs(), false});
  if (found->Options.OnClose == CloseReaction::Hang) {
    loop_.Sleep(1000);
    return 0;
  }
  // The close is delivered before the sleep so that CloseDelayMs counts from the arrival of the
  // request. With a delay of 3000, a send at 0 gives up at 1000 and the window is due to go at
  // 3000.
  if (found->Options.OnClose == CloseReaction::Busy && message == kWmClose) {
    ++closeSends_;
    // The request waits in the program's queue after the send gave up on it.
    DeliverClose(window);
    loop_.Sleep(1000);
    return 0;
  }
  if (message == kWmClose) {
    ++closeSends_;
    // Here the wait comes before delivery, so the delays add up: AnswerDelayMs 400 and
    // CloseDelayMs 500 make the window due to go 900 ms after the send.
    if (found->Options.AnswerDelayMs > 0) loop_.Sleep(found->Options.AnswerDelayMs);
    DeliverClose(window);
  }
  return 1;
}

// Adds one port call on each path: the early returns count it themselves, the last one leaves it
// to SendMessageTimeout. Since unknown and elevated windows are ruled out before, a 0 from there
// can only mean a time-out.
ActionResult SimDesktop::RequestClose(WindowHandle window) {
  if (!Find(window)) {
    ++portCalls_;
    return ActionResult::Failed;
  }
  if (Elevated(window)) {
    ++portCalls_;
    // Kept apart from messages_, which lists only what reached a window.
    refused_.push_back({window, kWmClose, loop_.NowMs(), false});
    return ActionResult::Denied;
  }
  return SendMessageTimeout(window, kWmClose, 0, 0) != 0 ? ActionResult::Done : ActionResult::TimedOut;
}

bool SimDesktop::PostMessage(WindowHandle window, unsigned message, std::uintptr_t /*wParam*/,
                             std::intptr_t /*lParam*/) {
  ++portCalls_;
  if (!Find(window) || Elevated(window)) return false;
  messages_.push_back({window, message, loop_.NowMs(), true});
  if (message == kWmClose) {
    // The reaction waits until the loop runs the task, so true means queued, not closed. The task
    // holds the handle and looks the window up again, because it may be gone by then and
    // DeliverClose needs one that exists.
    loop_.Post([this, window] {
      const Window* found = Find(window);
      if (found && found->Options.OnClose != CloseReaction::Hang) DeliverClose(window);
    });
  }
  return true;
}

// The window must exist: the result of Find is used unchecked.
void SimDesktop::DeliverClose(WindowHandle window) {
  Window* found = Find(window);
  switch (found->Options.OnClose) {
    case CloseReaction::Close:
    case CloseReaction::Busy:
      if (found->Options.CloseDelayMs <= 0) {
        // The entry found points to is erased here, so it must not be used afterwards.
        Destroy(window);
      } else {
        // Captures the handle rather than the pointer; if the window has gone before the delay
        // ends, Destroy finds nothing and returns.
        loop_.PostAfter(found->Options.CloseDelayMs, [this, window] { Destroy(window); });
      }
      break;
    case CloseReaction::Hide:
      found->Options.Visible = false;
      break;
    // WM_CLOSE changes nothing for these; a CloseOnClick window goes in MouseLeftUp instead.
    case CloseReaction::Ignore:
    case CloseReaction::Hang:
    case CloseReaction::CloseOnClick:
      break;
  }
}

WindowHandle SimDesktop::FindTopLevelWindow(const std::string& className, const std::string& caption) {
  ++portCalls_;
  for (const WindowHandle handle : zOrder_) {
    const Window* window = Find(handle);
    // The class name is compared without regard to case, the caption exactly.
    if (EqualsNoCase(window->Options.ClassName, className) && window->Options.Caption == caption) return handle;
  }
  return 0;
}

WindowHandle SimDesktop::FindTopLevelWindowByClass(const std::string& className) {
  ++portCalls_;
  for (const WindowHandle handle : zOrder_) {
    if (EqualsNoCase(Find(handle)->Options.ClassName, className)) return handle;
  }
  return 0;
}

WindowHandle SimDesktop::FindChildWindow(WindowHandle parent, const std::string& text) {
  ++portCalls_;
  const Window* found = Find(parent);
  if (!found) return 0;
  // Looks at direct children only, in the order they were added, and wants the exact text.
  for (const WindowHandle child : found->Children) {
    if (Find(child)->Options.Caption == text) return child;
  }
  return 0;
}

WindowHandle SimDesktop::WindowFromPoint(Point screenPoint) {
  ++portCalls_;
  return WindowAt(screenPoint);
}

WindowHandle SimDesktop::RootWindowFromPoint(Point screenPoint) {
  ++portCalls_;
  // Over empty desktop WindowAt gives 0, which RootOf passes through.
  return RootOf(WindowAt(screenPoint));
}

// Climbs by Parent until a window has none; a handle that isn't in windows_ ends the climb and is
// returned as it is.
WindowHandle SimDesktop::RootOf(WindowHandle window) const {
  for (const Window* found = Find(window); found && found->Options.Parent != 0; found = Find(window)) {
    window = found->Options.Parent;
  }
  return window;
}

bool SimDesktop::Elevated(WindowHandle window) const {
  // The root's process decides, so a child added without a process id is as elevated as its
  // top-level window.
  const Window* found = Find(RootOf(window));
  if (!found) return false;
  const auto process = processes_.find(found->Options.Process);
  return process != processes_.end() && process->second.Elevated;
}

// The first visible top-level window containing the point wins, and hidden ones let it through to
// those below. Child bounds are compared with the same screen point, so they are screen
// coordinates too. Where no visible child is hit, the top-level window itself is returned.
WindowHandle SimDesktop::WindowAt(Point screenPoint) const {
  for (const WindowHandle handle : zOrder_) {
    const Window* window = Find(handle);
    if (!window->Options.Visible || !Contains(window->Options.Bounds, screenPoint)) continue;
    for (const WindowHandle child : window->Children) {
      const Window* inner = Find(child);
      if (inner->Options.Visible && Contains(inner->Options.Bounds, screenPoint)) return child;
    }
    return handle;
  }
  return 0;
}

std::optional<Point> SimDesktop::CursorPos() {
  ++portCalls_;
  return cursor_;
}

void SimDesktop::AllowForeground(ProcessId pid) {
  ++portCalls_;
  // The size places the call among the messages: a pair holding 2 came before messages_[2] was
  // recorded.
  foregroundAllowed_.push_back({pid, messages_.size()});
}

bool SimDesktop::MouseButtonHeld() {
  ++portCalls_;
  // An injected press counts as held until MouseLeftUp clears pressedAt_, besides the button the
  // user holds.
  return userButtonHeld_ || pressedAt_.has_value();
}

bool SimDesktop::SetCursorPos(Point screenPoint) {
  ++portCalls_;
  ++pointerMoves_;
  cursor_ = screenPoint;
  return true;
}

void SimDesktop::MouseLeftDown(Point at) {
  ++portCalls_;
  ++pointerMoves_;
  cursor_ = at;
  // Remembered because a click needs both ends: MouseLeftUp checks this point as well as its own.
  pressedAt_ = cursor_;
}

bool SimDesktop::MouseLeftUp(Point at) {
  ++portCalls_;
  ++clicks_;
  cursor_ = at;
  // A release that isn't taken has been counted in clicks_ but leaves no click point or target,
  // and no window reacts.
  if (!ReleaseTaken) {
    pressedAt_.reset();
    return false;
  }
  clickPoints_.push_back(cursor_);
  const std::optional<Point> pressed = pressedAt_;
  // Cleared before the early returns below, so that no path leaves the button held.
  pressedAt_.reset();
  const WindowHandle target = WindowAt(cursor_);
  // The record names the top-level window, while the click itself acts on target, which may be a
  // child.
  clickTargets_.push_back(RootOf(target));
  // Input injected into a window of a program with higher rights is dropped without a word.
  if (!pressed || Elevated(target)) return true;
  const Window* window = Find(target);
  if (!window || window->Options.OnClose != CloseReaction::CloseOnClick) return true;
  // Press and release must both fall inside ClickArea. If its Right is 500, pressing at X = 490
  // and releasing at X = 500 leaves the window open.
  if (Contains(window->Options.ClickArea, *pressed) && Contains(window->Options.ClickArea, cursor_)) Destroy(target);
  return true;
}

void SimDesktop::SetSystemPointerFromResource(const std::string& cursorResource) {
  ++portCalls_;
  systemPointer_ = cursorResource;
}

void SimDesktop::RestoreSystemPointers() {
  ++portCalls_;
  systemPointer_.clear();
}

// Pointers into the map stay valid while other windows are added or erased, and end when this
// window is destroyed.
SimDesktop::Window* SimDesktop::Find(WindowHandle window) {
  const auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : &found->second;
}

const SimDesktop::Window* SimDesktop::Find(WindowHandle window) const {
  const auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : &found->second;
}

}  // namespace quellox
