/*
 * Converts text between UTF-8, UTF-16 and Windows code pages. Every conversion goes through
 * UTF-16, so code page to UTF-8 takes two steps.
 */
#include "driver/Text.h"

#include <windows.h>

namespace quellox::e2e {

namespace {

std::wstring ToWide(const std::string& bytes, unsigned codePage) {
  // The API treats a length of 0 as an error, so empty text returns early.
  if (bytes.empty()) return {};
  // The first call only measures. With an explicit length no terminator is counted, and embedded
  // nulls survive.
  const int size = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), size);
  return wide;
}

std::string FromWide(const std::wstring& wide, unsigned codePage) {
  if (wide.empty()) return {};
  const int size =
      ::WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), size, nullptr, nullptr);
  return bytes;
}

}  // namespace

std::wstring Wide(const std::string& utf8) { return ToWide(utf8, CP_UTF8); }

std::string Utf8(const std::wstring& wide) { return FromWide(wide, CP_UTF8); }

std::string CodePageToUtf8(const std::string& bytes, unsigned codePage) { return Utf8(ToWide(bytes, codePage)); }

std::string Utf8ToCodePage(const std::string& utf8, unsigned codePage) { return FromWide(Wide(utf8), codePage); }

std::wstring WinePath(const std::string& linuxPath) {
  std::wstring path = Wide(linuxPath);
  // "/tmp/a" becomes "Z:\tmp\a"; a relative path only has its slashes turned.
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

}  // namespace quellox::e2e
