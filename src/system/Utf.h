// Conversions between UTF-8 (the core's text), UTF-16 (the system's) and raw UTF-16 bytes.
#pragma once

#include <string>
#include <string_view>

namespace quellox {

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Bad sequences in the input become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Valid UTF-8 with every bad sequence (its longest valid start, or one byte) replaced by U+FFFD.
std::string DecodeUtf8Lossy(std::string_view bytes);

// UTF-16 bytes (without their byte-order mark) to UTF-8; an odd last byte becomes U+FFFD.
std::string Utf16LeBytesToUtf8(std::string_view bytes);
std::string Utf16BeBytesToUtf8(std::string_view bytes);

}  // namespace quellox
