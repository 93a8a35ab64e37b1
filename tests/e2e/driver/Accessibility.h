// What a screen reader hears for a control: the name its accessible object (MSAA) gives.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace quellox::e2e {

// The name of window's client object; nothing when it has none or none could be had.
std::optional<std::string> AccessibleName(HWND window);

}  // namespace quellox::e2e
