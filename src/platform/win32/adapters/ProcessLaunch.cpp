#include "platform/win32/adapters/ProcessLaunch.h"

#include <string_view>

#include "platform/win32/adapters/Handles.h"
#include "platform/win32/adapters/Utf16.h"

namespace quellox {
namespace {

constexpr DWORD kVistaMajorVersion = 6;
constexpr const wchar_t* kLowIntegritySid = L"S-1-16-4096";

// GetProcAddress answers a generic function pointer; the detour through void(*)() is
// the documented way to convert it without a cast-function-type warning.
template <typename Function>
Function ProcAs(FARPROC proc) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

// Loads Advapi32.dll, looks up name and calls it with args; 0 when either step fails.
template <typename Function, typename... Args>
BOOL CallAdvapi(const char* name, Args... args) {
  UniqueHmodule advapi(::LoadLibraryW(L"Advapi32.dll"));
  if (!advapi) {
    return FALSE;
  }
  FARPROC proc = ::GetProcAddress(advapi.Get(), name);
  if (proc == nullptr) {
    return FALSE;
  }
  return ProcAs<Function>(proc)(args...);
}

}  // namespace

bool IsVistaOrLater() {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  FARPROC proc = ntdll != nullptr ? ::GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
  if (proc == nullptr) {
    return false;  // every system from Vista on exports it
  }
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (ProcAs<RtlGetVersionFunction>(proc)(&version) != 0) {
    return false;
  }
  return version.dwMajorVersion >= kVistaMajorVersion;
}

BOOL CallCreateProcessWithToken(HANDLE token, DWORD logonFlags, LPCWSTR applicationName, LPWSTR commandLine,
                                DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                                LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation) {
  if (!IsVistaOrLater()) {
    throw NotOnThisSystemError("CreateProcessWithToken Cannot be called in XP!");
  }
  using Function =
      BOOL(WINAPI*)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
  return CallAdvapi<Function>("CreateProcessWithTokenW", token, logonFlags, applicationName, commandLine, creationFlags,
                              environment, currentDirectory, startupInfo, processInformation);
}

BOOL CallConvertStringSidToSid(LPCWSTR stringSid, PSID* sid) {
  if (!IsVistaOrLater()) {
    throw NotOnThisSystemError("ConvertStringSidToSid Cannot be called in XP!");
  }
  using Function = BOOL(WINAPI*)(LPCWSTR, PSID*);
  return CallAdvapi<Function>("ConvertStringSidToSidW", stringSid, sid);
}

bool SetLowIntegrity(HANDLE token) {
  PSID sid = nullptr;
  if (!CallConvertStringSidToSid(kLowIntegritySid, &sid)) {
    return false;
  }
  UniqueLocalMemory sidMemory(sid);
  TOKEN_MANDATORY_LABEL label{};
  label.Label.Attributes = SE_GROUP_INTEGRITY;
  label.Label.Sid = sid;
  const DWORD size = static_cast<DWORD>(sizeof(label)) + ::GetLengthSid(sid);
  return ::SetTokenInformation(token, TokenIntegrityLevel, &label, size) != FALSE;
}

std::uint32_t RunProcess(const std::string& commandLine, bool KeepIntegrity, bool showWindow,
                         const std::string& CurrentDir, bool wait) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showWindow ? SW_SHOWNORMAL : SW_HIDE);
  PROCESS_INFORMATION info{};
  // Both creation functions may write into the command line.
  std::wstring command = ToUtf16(commandLine);
  const std::wstring directory = ToUtf16(CurrentDir);
  const wchar_t* directoryOrNull = directory.empty() ? nullptr : directory.c_str();

  BOOL created = FALSE;
  if (IsVistaOrLater()) {
    UniqueHandle ownToken;
    if (!::OpenProcessToken(::GetCurrentProcess(), MAXIMUM_ALLOWED, ownToken.Put())) {
      return 0;
    }
    UniqueHandle primary;
    if (!::DuplicateTokenEx(ownToken.Get(), MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary,
                            primary.Put())) {
      return 0;
    }
    if (!KeepIntegrity) {
      SetLowIntegrity(primary.Get());  // on failure the child runs at our own level
    }
    created = CallCreateProcessWithToken(primary.Get(), 0, nullptr, command.data(), 0, nullptr, directoryOrNull,
                                         &startup, &info);
  } else {
    created = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr,
                               directoryOrNull, &startup, &info);
  }
  if (!created) {
    return 0;
  }
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  if (!wait) {
    return info.dwProcessId;
  }
  ::WaitForSingleObject(process.Get(), INFINITE);
  DWORD exitCode = 0;
  ::GetExitCodeProcess(process.Get(), &exitCode);
  return exitCode;
}

std::optional<std::string> RestartCommandLine(const std::string& programPath) {
  if (programPath.empty()) {
    return std::nullopt;
  }
  for (const char c : programPath) {
    if (c == '"' || c == '%' || static_cast<unsigned char>(c) < 0x20) {
      return std::nullopt;
    }
  }
  return "cmd.exe /c Explorer \"" + programPath + "\"";
}

}  // namespace quellox
