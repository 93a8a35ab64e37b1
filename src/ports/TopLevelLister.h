// The system's ways of listing the desktop's top-level windows, under the desktop port's
// listing (engine/TopLevelListing.h).
#pragma once

#include <vector>

#include "ports/Types.h"

namespace quellox {

// The system's ways of listing the desktop's top-level windows.
class TopLevelLister {
 public:
  virtual ~TopLevelLister() = default;
  // EnumDesktopWindows on the thread's desktop. Wine's goes on with message-only windows.
  virtual std::vector<WindowHandle> DesktopWindows() = 0;
  // GetWindow(window, GW_HWNDLAST). Windows documents it as the last window of the same
  // kind: from a topmost window, the last topmost one.
  virtual WindowHandle LastSibling(WindowHandle window) = 0;
  // GetAncestor(window, GA_PARENT) == GetDesktopWindow(): a top-level window, not a
  // message-only one.
  virtual bool IsDesktopChild(WindowHandle window) = 0;
  // EnumWindows, as it is.
  virtual std::vector<WindowHandle> AllTopLevel() = 0;
};

}  // namespace quellox
