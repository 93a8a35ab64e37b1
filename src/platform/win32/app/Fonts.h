// The fonts of the windows: YaHei where installed, else a CJK face that is.
#pragma once

#include <string>

#include "platform/win32/app/GdiHandles.h"

namespace quellox {

// "微软雅黑" when the system has it, else the first installed of a few CJK faces.
std::wstring YaHeiOrFallback();

enum FontStyle : unsigned { kRegular = 0, kBold = 1, kUnderline = 2 };

// A font of the given face and point size at the screen's resolution.
UniqueFont MakeFont(const std::wstring& face, int points, unsigned style = kRegular);

}  // namespace quellox
