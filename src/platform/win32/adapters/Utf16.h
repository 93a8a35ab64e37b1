// UTF-8 (the core's text) <-> UTF-16 (the Windows API's text).
#pragma once

#include <string>
#include <string_view>

namespace quellox {

// Bytes in a code page <-> UTF-16. unrepresentable: what a character the code page lacks
// becomes (nullptr for UTF-8, which lacks none).
std::wstring WideFromCodePage(unsigned codePage, std::string_view bytes);
std::string BytesInCodePage(unsigned codePage, std::wstring_view text, const char* unrepresentable = nullptr);

// Invalid UTF-8 sequences become U+FFFD.
std::wstring ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string ToUtf8(std::wstring_view utf16);

}  // namespace quellox
