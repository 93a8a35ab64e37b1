#include "platform/win32/adapters/Win32Shell.h"

#include <optional>
#include <utility>

#include "platform/win32/adapters/ProcessLaunch.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {
namespace {

// Long-path systems allow far more than MAX_PATH; the module name is never longer than this.
constexpr DWORD kMaxModulePathChars = 32768;

}  // namespace

std::string Win32Shell::ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD copied = ::GetModuleFileNameW(nullptr, buffer.data(), size);
    if (copied == 0) {
      return {};
    }
    if (copied < size) {
      buffer.resize(copied);
      return ToUtf8(buffer);
    }
    if (size >= kMaxModulePathChars) {
      return {};
    }
    buffer.resize(static_cast<std::size_t>(size) * 2);  // cut short: try a larger buffer
  }
}

bool Win32Shell::SetCurrentDirectory(const std::string& dir) {
  return ::SetCurrentDirectoryW(ToUtf16(dir).c_str()) != FALSE;
}

std::string Win32Shell::LocalAppDataDir() {
  PWSTR path = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &path);
  std::string dir = SUCCEEDED(result) && path != nullptr ? ToUtf8(path) : std::string();
  ::CoTaskMemFree(path);
  return dir;
}

void Win32Shell::OpenUrl(const std::string& target) {
  ::ShellExecuteW(nullptr, L"open", ToUtf16(target).c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

bool Win32Shell::RestartSelf(const std::string& programPath) { return RestartProgram(programPath); }

IntegrityLevel Win32Shell::OwnIntegrityLevel() { return quellox::OwnIntegrityLevel(); }

void Win32Shell::PlayWaveResource(const std::string& name) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC resource = ::FindResourceW(module, ToUtf16(name).c_str(), L"WAVE");
  if (resource == nullptr) {
    return;
  }
  // Resources stay mapped as long as the module, so the sound may play on after we return.
  HGLOBAL loaded = ::LoadResource(module, resource);
  const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  if (bytes == nullptr) {
    return;
  }
  ::sndPlaySoundW(static_cast<LPCWSTR>(bytes), SND_ASYNC | SND_MEMORY);
}

bool Win32Shell::CreateInstanceMutex(const std::string& name) {
  UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, ToUtf16(name).c_str()));
  const DWORD error = ::GetLastError();
  // Access denied: the mutex exists, made by another user context on this logon.
  if (error == ERROR_ALREADY_EXISTS || (!mutex && error == ERROR_ACCESS_DENIED)) {
    return false;
  }
  if (mutex) {
    instanceMutex_ = std::move(mutex);
  }
  return true;
}

void Win32Shell::ReleaseInstanceMutex() { instanceMutex_.Reset(); }

bool Win32Shell::InstanceMutexExists(const std::string& name) {
  UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, ToUtf16(name).c_str()));
  // Access denied: it exists, made by a copy with other rights on this logon.
  return mutex || ::GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace quellox
