// Small text helpers. Positions count from 1 and 0 means none; they work on UTF-8
// bytes, which is all the callers need since they look for ASCII separators.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quellox {

// The position of the first sub at or after start; start - 1 when there is none or sub is empty.
int PosFrom(std::string_view sub, std::string_view text, int start);

// The position of the n-th ch in text; 0 when there are fewer than n or n < 1.
int NthCharPos(char ch, std::string_view text, int n);

// Whether sub occurs in text; false when either is empty.
bool HasText(std::string_view sub, std::string_view text);

// The ASCII letters compare without case everywhere in the program (file, class and
// device names, registry keys, web addresses); every other byte, UTF-8 included, is
// compared as it is.
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string LowerAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// As HasText, with the ASCII letters compared without case.
bool HasTextNoCase(std::string_view sub, std::string_view text);

// The pieces between separators: n separators give n + 1 pieces. The empty text gives none.
std::vector<std::string> SplitText(std::string_view text, char separator);

// text without the control characters and spaces (anything up to U+0020) at both ends.
std::string TrimControlAndSpace(std::string_view text);

}  // namespace quellox
