/*
 * Wraps Win32 file calls for whole files and folders, and converts between text and lines. The
 * read and write helpers report failure through their result, while RemoveTree reports nothing.
 * RuleFileBytes builds what WriteBytes can store, and SplitLines takes apart what ReadBytes
 * returns.
 */
#include "driver/Files.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace quellox::e2e {

// Shares reading, writing and deleting, so a file that another process holds open can still be
// read. An empty file gives an empty string, a failed read nullopt.
std::optional<std::string> ReadBytes(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ::ReadFile(file, chunk, sizeof(chunk), &got, nullptr) != FALSE) && got > 0) bytes.append(chunk, got);
  ::CloseHandle(file);
  if (!ok) return std::nullopt;
  return bytes;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE &&
                  written == bytes.size();
  ::CloseHandle(file);
  return ok;
}

bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A file that was already gone counts as removed.
bool RemoveFile(const std::wstring& path) { return ::DeleteFileW(path.c_str()) != FALSE || !FileExists(path); }

void RemoveTree(const std::wstring& dir) {
  std::wstring from = dir;
  from.push_back(L'\0');  // the list ends with two zeros
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  // No prompt or error box may appear, as it would hold up the run.
  operation.fFlags = FOF_NO_UI;
  ::SHFileOperationW(&operation);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // Takes CR LF as one break: "a\r\n\r\nb" gives "a", "" and "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string RuleFileBytes(const std::vector<std::string>& lines) {
  std::string bytes = kUtf8Bom;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

}  // namespace quellox::e2e
