// Text at the driver's Win32 boundary: UTF-8 inside, UTF-16 for the API, code page
// bytes for the files the program writes in the ANSI code page.
#pragma once

#include <string>

namespace quellox::e2e {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
// Bytes in the given Windows code page (936 for the block log) as UTF-8.
std::string CodePageToUtf8(const std::string& bytes, unsigned codePage);
std::string Utf8ToCodePage(const std::string& utf8, unsigned codePage);
// A path of the Linux build tree as Wine sees it (drive Z: is the Linux root).
std::wstring WinePath(const std::string& linuxPath);

}  // namespace quellox::e2e
