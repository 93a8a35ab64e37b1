// Pages of a tab control in another process.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace quellox::e2e {

std::vector<std::string> ReadTabTexts(HWND tab);
int SelectedTab(HWND tab);
// The tab's rectangle in screen coordinates.
RECT TabScreenRect(HWND tab, int index);

}  // namespace quellox::e2e
