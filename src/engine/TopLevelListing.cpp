#include "engine/TopLevelListing.h"

#include <algorithm>

namespace quellox {

std::vector<WindowHandle> ListTopLevelWindows(TopLevelLister& lister, bool wineShortcut) {
  if (wineShortcut) {
    std::vector<WindowHandle> listed = lister.DesktopWindows();
    const WindowHandle last = listed.empty() ? 0 : lister.LastSibling(listed.front());
    const auto found = std::find(listed.begin(), listed.end(), last);
    // Where GW_HWNDLAST stops at the last topmost window, as Windows documents, the window
    // after the cut is an ordinary top-level one: then the cut is wrong.
    const bool cutIsRight =
        found != listed.end() && (found + 1 == listed.end() || !lister.IsDesktopChild(*(found + 1)));
    if (cutIsRight) {
      listed.erase(found + 1, listed.end());
      return listed;
    }
  }
  return lister.AllTopLevel();
}

}  // namespace quellox
