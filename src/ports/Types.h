// Plain value types shared by the ports and the core.
#pragma once

#include <cstdint>

namespace quellox {

// A top-level or child window of the desktop. 0 means none.
using WindowHandle = std::uintptr_t;
using ProcessId = std::uint32_t;

struct Point {
  int X = 0;
  int Y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// What the system did with an action on another program's window or process. On Windows a
// program with higher rights refuses ours (UIPI, access checks), and a hung one times out.
enum class ActionResult {
  Done,      // the window handled the message, or the process was ended
  TimedOut,  // the window did not answer in time
  Denied,    // the system refused: the target runs with higher rights than we do
  Failed,    // anything else, such as a target that has gone
};

// How a top-level window is made, as far as it tells a program's main window (where the
// user's documents and pages live) from its pop-ups.
struct WindowShape {
  bool Resizable = false;   // a sizing border (WS_THICKFRAME)
  bool Owned = false;       // it has an owner window
  bool ToolWindow = false;  // WS_EX_TOOLWINDOW: no taskbar button
  bool AppWindow = false;   // WS_EX_APPWINDOW: a taskbar button even when owned
  friend bool operator==(const WindowShape&, const WindowShape&) = default;
};

// Local wall-clock time as the user's system shows it.
struct LocalTime {
  int Year = 2000;
  int Month = 1;  // 1..12
  int Day = 1;    // 1..31
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

// Window messages the core sends or receives.
inline constexpr unsigned kWmClose = 0x0010;
inline constexpr unsigned kWmLButtonDown = 0x0201;
inline constexpr unsigned kWmLButtonUp = 0x0202;
inline constexpr unsigned kWmUser = 0x0400;
inline constexpr unsigned UM_SHOWMAIN = kWmUser + 111;  // 1135

}  // namespace quellox
