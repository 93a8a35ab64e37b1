/*
 * Starts the popup helper as a child process, learns its process id and window handles from a text
 * report it writes, and ends it on destruction. The constructor does the whole start: it builds
 * the command line, polls the report file, then parses it into the fields that the header's
 * accessors return. A failed start throws nothing and only leaves Ready() false, so callers check
 * that first. The path and directory functions also serve other tests.
 */
#include "PopupProcess.h"

#include <sstream>

#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox::test {
namespace {

constexpr DWORD kStartTimeoutMs = 15000;

// A missing, unreadable or empty file gives an empty string alike, which the polling constructor
// takes as "not written yet". Sharing every access lets the helper go on writing meanwhile.
std::string ReadSmallFile(const std::wstring& path) {
  UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    return {};
  }
  std::string text(64 * 1024, '\0');
  DWORD read = 0;
  if (!::ReadFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) {
    return {};
  }
  text.resize(read);
  return text;
}

}  // namespace

// "/build/a.exe" becomes "Z:\build\a.exe"; a path without a leading slash only has its slashes
// turned.
std::wstring WindowsPath(const std::string& path) {
  std::wstring wide = ToUtf16(path);
  if (!wide.empty() && wide.front() == L'/') {
    wide.insert(0, L"Z:");
  }
  for (wchar_t& c : wide) {
    if (c == L'/') {
      c = L'\\';
    }
  }
  return wide;
}

std::wstring PopupExePath() { return WindowsPath(QUELLOX_POPUP_EXE); }

std::wstring MakeTempDirectory() {
  static int counter = 0;
  wchar_t base[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, base);
  for (;;) {
    // The process id and counter keep names apart, and the tick count avoids leftovers of an
    // earlier process with the same id. If the name is taken, the next round tries another.
    std::wstring directory = std::wstring(base) + L"quellox-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                             std::to_wstring(++counter) + L"-" + std::to_wstring(::GetTickCount());
    if (::CreateDirectoryW(directory.c_str(), nullptr)) {
      return directory;
    }
  }
}

// Works depth first, because RemoveDirectoryW removes only empty directories. Attributes are reset
// first since DeleteFileW refuses read-only files.
void RemoveDirectoryTree(const std::wstring& directory) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((directory + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following these two entries would recurse into the directory itself and its parent.
      if (name == L"." || name == L"..") {
        continue;
      }
      const std::wstring path = directory + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryTree(path);
      } else {
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(path.c_str());
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(directory.c_str());
}

PopupProcess::PopupProcess(const std::vector<std::string>& options) {
  static int counter = 0;
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  // A leftover file of this name is deleted before the start, or its old contents would pass for
  // this helper's report.
  reportFile_ = std::wstring(temp) + L"quellox-popup-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(++counter) + L".txt";
  ::DeleteFileW(reportFile_.c_str());

  std::wstring commandLine = L"\"" + PopupExePath() + L"\" --out \"" + reportFile_ + L"\"";
  for (const std::string& option : options) {
    commandLine += L" \"" + ToUtf16(option) + L"\"";
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, hence the mutable buffer.
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return;
  }
  process_.Reset(info.hProcess);
  UniqueHandle thread(info.hThread);

  const DWORD start = ::GetTickCount();
  std::string report;
  // Unsigned subtraction stays right when the tick count wraps.
  while (::GetTickCount() - start < kStartTimeoutMs) {
    report = ReadSmallFile(reportFile_);
    if (!report.empty() || ::WaitForSingleObject(process_.Get(), 0) == WAIT_OBJECT_0) {
      break;
    }
    ::Sleep(10);
  }
  std::istringstream lines(report);
  std::string kind;
  // "pid 40", "window 0 100", "child 0 104", "window 1 108" gives pid_ 40, windows_ {100, 108} and
  // children_ {{104}, {}}. The index is read but not used: order decides, and a child belongs to
  // the window line before it.
  while (lines >> kind) {
    if (kind == "pid") {
      lines >> pid_;
    } else if (kind == "window" || kind == "child") {
      std::size_t index = 0;
      WindowHandle handle = 0;
      lines >> index >> handle;
      if (kind == "window") {
        windows_.push_back(handle);
        children_.emplace_back();
      } else if (!children_.empty()) {
        children_.back().push_back(handle);
      }
    }
  }
  ready_ = pid_ != 0 && !windows_.empty();
}

PopupProcess::~PopupProcess() {
  // A zero wait that times out means the helper still runs. Termination is asynchronous, so its
  // end is awaited before the report file is deleted.
  if (process_ && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(process_.Get(), 1);
    ::WaitForSingleObject(process_.Get(), 5000);
  }
  ::DeleteFileW(reportFile_.c_str());
}

bool PopupProcess::WaitUntilIdle(unsigned timeoutMs) {
  return process_ && ::WaitForInputIdle(process_.Get(), timeoutMs) == 0;
}

bool PopupProcess::WaitForExit(unsigned timeoutMs, unsigned long* exitCode) {
  // On false, exitCode is left untouched.
  if (!process_ || ::WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0) {
    return false;
  }
  if (exitCode != nullptr) {
    DWORD code = 0;
    ::GetExitCodeProcess(process_.Get(), &code);
    *exitCode = code;
  }
  return true;
}

}  // namespace quellox::test
