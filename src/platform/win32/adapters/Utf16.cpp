/*
 * Converts between UTF-16 and a code page in two system calls, one to measure and one to fill; the
 * UTF-8 functions are the same conversions with CP_UTF8 fixed.
 */
#include "platform/win32/adapters/Utf16.h"

#include <climits>

#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {

std::wstring WideFromCodePage(unsigned codePage, std::string_view bytes) {
  // The system call takes its length as an int and treats 0 as an error, so both limits are
  // settled before the cast.
  if (bytes.empty() || bytes.size() > INT_MAX) {
    return {};
  }
  const int sourceLength = static_cast<int>(bytes.size());
  // With an explicit source length no terminator is counted: the UTF-8 bytes C3 A9 give length 1.
  const int length = ::MultiByteToWideChar(codePage, 0, bytes.data(), sourceLength, nullptr, 0);
  if (length <= 0) {
    return {};
  }
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(codePage, 0, bytes.data(), sourceLength, result.data(), length);
  return result;
}

std::string BytesInCodePage(unsigned codePage, std::wstring_view text, const char* unrepresentable) {
  if (text.empty() || text.size() > INT_MAX) {
    return {};
  }
  const int sourceLength = static_cast<int>(text.size());
  // With CP_UTF8 the replacement must be null, or the call fails and the result is empty.
  const int length =
      ::WideCharToMultiByte(codePage, 0, text.data(), sourceLength, nullptr, 0, unrepresentable, nullptr);
  if (length <= 0) {
    return {};
  }
  std::string result(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(codePage, 0, text.data(), sourceLength, result.data(), length, unrepresentable, nullptr);
  return result;
}

std::wstring ToUtf16(std::string_view utf8) { return WideFromCodePage(CP_UTF8, utf8); }

std::string ToUtf8(std::wstring_view utf16) { return BytesInCodePage(CP_UTF8, utf16); }

}  // namespace quellox
