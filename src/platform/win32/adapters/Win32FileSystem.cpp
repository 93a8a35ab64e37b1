#include "platform/win32/adapters/Win32FileSystem.h"

#include <algorithm>
#include <vector>

#include "platform/win32/adapters/Handles.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {
namespace {

constexpr DWORD kChunkBytes = 1u << 20;

// Writes all of bytes at the file pointer; false on any short write.
bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kChunkBytes));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// The directory part of a path, "." for a bare file name.
std::wstring DirectoryOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) {
    const std::size_t colon = path.find(L':');
    return colon == std::wstring::npos ? L"." : path.substr(0, colon + 1);
  }
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Another program holding the file for a moment (a virus scanner, an indexer, a backup, a
// reader of the log) makes Windows refuse to open it or to rename over it. Such a hold is
// usually over within milliseconds, so the step is tried again for a little over half a
// second (kFileHoldWaitMs) before the failure counts.
bool HeldByAnother(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

template <typename Step>
bool RetryWhileHeld(Step step) {
  constexpr DWORD kWaitsMs[] = {10, 20, 40, 80, 160, 320};
  if (step()) return true;
  for (const DWORD wait : kWaitsMs) {
    if (!HeldByAnother(::GetLastError())) return false;
    ::Sleep(wait);
    if (step()) return true;
  }
  return false;
}

}  // namespace

bool Win32FileSystem::Exists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(ToUtf16(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::string> Win32FileSystem::ReadAll(const std::string& path) {
  const std::wstring name = ToUtf16(path);
  UniqueHandle file;
  // A scanner or a backup that opened the file without sharing it holds start-up's reads too.
  RetryWhileHeld([&] {
    file.Reset(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(file);
  });
  if (!file) {
    return std::nullopt;
  }
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size)) {
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  // Read to the end rather than to the size seen: a writer may still be growing the file.
  std::vector<char> chunk(kChunkBytes);
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.Get(), chunk.data(), kChunkBytes, &read, nullptr)) {
      return std::nullopt;
    }
    if (read == 0) {
      return bytes;
    }
    bytes.append(chunk.data(), read);
  }
}

bool Win32FileSystem::Replace(const std::string& path, std::string_view bytes) {
  const std::wstring target = ToUtf16(path);
  if (target.empty()) {
    return false;
  }
  // A unique name in the target's own directory, so that the move is a rename on one volume.
  wchar_t temp[MAX_PATH] = {};
  if (::GetTempFileNameW(DirectoryOf(target).c_str(), L"qlx", 0, temp) == 0) {
    return false;
  }
  bool written = false;
  {
    UniqueHandle file(::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
    written = file && WriteAll(file.Get(), bytes) && ::FlushFileBuffers(file.Get());
  }
  if (written && RetryWhileHeld([&] {
        return ::MoveFileExW(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
      })) {
    return true;
  }
  ::DeleteFileW(temp);
  return false;
}

bool Win32FileSystem::Append(const std::string& path, std::string_view bytes) {
  const std::wstring name = ToUtf16(path);
  UniqueHandle file;
  RetryWhileHeld([&] {
    file.Reset(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(file);
  });
  if (!file) {
    return false;
  }
  LARGE_INTEGER end{};
  if (!::SetFilePointerEx(file.Get(), LARGE_INTEGER{}, &end, FILE_END)) {
    return false;
  }
  if (WriteAll(file.Get(), bytes) && ::FlushFileBuffers(file.Get())) {
    return true;
  }
  // Take back whatever part of the bytes did reach the file.
  if (::SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN)) {
    ::SetEndOfFile(file.Get());
  }
  return false;
}

std::optional<FileStamp> Win32FileSystem::Stamp(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(ToUtf16(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  FileStamp stamp;
  stamp.Size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  stamp.WriteTime = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                              data.ftLastWriteTime.dwLowDateTime);
  return stamp;
}

bool Win32FileSystem::Remove(const std::string& path) { return ::DeleteFileW(ToUtf16(path).c_str()) != FALSE; }

bool Win32FileSystem::CanCreateFilesIn(const std::string& dir) {
  // A read-only attribute on a folder means nothing to Windows, and with the manifest's
  // asInvoker no VirtualStore hides a refusal: making a file is the only sure test.
  const std::wstring probe = ToUtf16(dir.empty() ? std::string(".") : dir) + L"\\quellox-write-test-" +
                             std::to_wstring(::GetCurrentProcessId()) + L".tmp";
  UniqueHandle file(::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return static_cast<bool>(file);
}

bool Win32FileSystem::CreateDirectory(const std::string& dir) {
  const std::wstring path = ToUtf16(dir);
  if (::CreateDirectoryW(path.c_str(), nullptr)) return true;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::unique_ptr<FileLock> Win32FileSystem::LockFile(const std::string& path) {
  struct Win32Lock final : FileLock {
    UniqueHandle File;
  };
  auto lock = std::make_unique<Win32Lock>();
  lock->File.Reset(::CreateFileW(ToUtf16(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!lock->File) return nullptr;
  return lock;
}

}  // namespace quellox
