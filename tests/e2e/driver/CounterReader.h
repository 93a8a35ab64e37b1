// Reads the block counter off the screen. The counter is four pictures, one per digit,
// with no text to read; each is matched against the program's own digit pictures.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace quellox::e2e {

// The digit that control shows, by the PNG resources "NUM0".."NUM9" of exe; nothing when
// no picture fits. The control must be visible and uncovered on the screen.
std::optional<int> ReadDigitPicture(HWND control, const std::wstring& exe);

}  // namespace quellox::e2e
