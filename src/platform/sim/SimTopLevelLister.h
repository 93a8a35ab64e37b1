// The system's listings of the top-level windows as Windows and as Wine give them, over a
// SimDesktop's Z order. Wine cannot show the Windows side: there GW_HWNDLAST from a
// topmost window stops at the last topmost one, and no message-only windows are listed.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/sim/SimDesktop.h"
#include "ports/TopLevelLister.h"

namespace quellox {

enum class SimSystem { Windows, Wine };

class SimTopLevelLister final : public TopLevelLister {
 public:
  // The first `topmost` windows of the desktop's Z order are topmost ones; Wine lists
  // `messageOnly` after the desktop's windows.
  SimTopLevelLister(SimDesktop& desktop, SimSystem system, std::size_t topmost,
                    std::vector<WindowHandle> messageOnly = {});

  std::vector<WindowHandle> DesktopWindows() override;
  WindowHandle LastSibling(WindowHandle window) override;
  bool IsDesktopChild(WindowHandle window) override;
  std::vector<WindowHandle> AllTopLevel() override;

  int FullListings() const { return fullListings_; }

 private:
  SimDesktop& desktop_;
  SimSystem system_;
  std::size_t topmost_;
  std::vector<WindowHandle> messageOnly_;
  int fullListings_ = 0;
};

}  // namespace quellox
