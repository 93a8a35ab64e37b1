// UTF-8 (the core's text) <-> UTF-16 (the Windows API's text).
#pragma once

#include <string>
#include <string_view>

namespace quellox {

// Invalid UTF-8 sequences become U+FFFD.
std::wstring ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string ToUtf8(std::wstring_view utf16);

}  // namespace quellox
