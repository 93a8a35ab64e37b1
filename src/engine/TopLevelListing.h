// How the desktop port lists the top-level windows, kept apart from the system calls so the
// simulator can play both Windows and Wine under it.
#pragma once

#include <vector>

#include "ports/TopLevelLister.h"

namespace quellox {

// Top-level windows in Z order. wineShortcut: one EnumDesktopWindows cut after the bottom
// window (GW_HWNDLAST), which under Wine costs half of EnumWindows; a cut that would leave
// out a top-level window is not taken, so the shortcut can never hide windows from the
// look. A listing where `last` is missing (the desktop changed in between) is not cut either.
std::vector<WindowHandle> ListTopLevelWindows(TopLevelLister& lister, bool wineShortcut);

}  // namespace quellox
