/*
 * Answers each listing from the desktop's current Z order, read anew per call, and varies the
 * result by the system played.
 */
#include "platform/sim/SimTopLevelLister.h"

#include <algorithm>
#include <utility>

namespace quellox {

SimTopLevelLister::SimTopLevelLister(SimDesktop& desktop, SimSystem system, std::size_t topmost,
                                     std::vector<WindowHandle> messageOnly)
    : desktop_(desktop), system_(system), topmost_(topmost), messageOnly_(std::move(messageOnly)) {}

std::vector<WindowHandle> SimTopLevelLister::DesktopWindows() {
  std::vector<WindowHandle> windows = desktop_.TopLevelWindows();
  if (system_ == SimSystem::Wine) windows.insert(windows.end(), messageOnly_.begin(), messageOnly_.end());
  return windows;
}

// With five windows and two topmost, Windows answers index 1 for the first two and index 4 for the
// rest; Wine always answers index 4. An unknown window gives 0.
WindowHandle SimTopLevelLister::LastSibling(WindowHandle window) {
  const std::vector<WindowHandle> windows = desktop_.TopLevelWindows();
  const auto found = std::find(windows.begin(), windows.end(), window);
  if (found == windows.end()) return 0;
  const auto index = static_cast<std::size_t>(found - windows.begin());
  // The min keeps the index in range when fewer windows exist than topmost_ says.
  if (system_ == SimSystem::Windows && index < topmost_) return windows[std::min(topmost_, windows.size()) - 1];
  return windows.back();
}

bool SimTopLevelLister::IsDesktopChild(WindowHandle window) {
  const std::vector<WindowHandle> windows = desktop_.TopLevelWindows();
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

std::vector<WindowHandle> SimTopLevelLister::AllTopLevel() {
  // Only this listing is counted, not DesktopWindows.
  ++fullListings_;
  return desktop_.TopLevelWindows();
}

}  // namespace quellox
