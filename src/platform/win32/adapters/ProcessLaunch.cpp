#include "platform/win32/adapters/ProcessLaunch.h"

#include <string_view>
#include <vector>

#include "platform/win32/adapters/Handles.h"
#include "platform/win32/adapters/Utf16.h"

namespace quellox {
namespace {

constexpr DWORD kVistaMajorVersion = 6;
constexpr const wchar_t* kLowIntegritySid = L"S-1-16-4096";
// The interpreter's start hands the program over and ends at once.
constexpr DWORD kLauncherWaitMs = 3000;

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

ProcessCreators ProcessCreators::System() {
  return ProcessCreators{
      .WithToken = &CallCreateProcessWithToken, .AsUser = &::CreateProcessAsUserW, .Plain = &::CreateProcessW};
}

namespace {

struct Launch {
  const wchar_t* ApplicationName = nullptr;
  std::wstring CommandLine;
  bool KeepIntegrity = false;
  bool ShowWindow = false;
  std::wstring CurrentDir;
};

// A process just created: its id and both handles, which close with it.
struct StartedProcess {
  explicit StartedProcess(const PROCESS_INFORMATION& info)
      : Process(info.hProcess), Thread(info.hThread), Id(info.dwProcessId) {}
  UniqueHandle Process;
  UniqueHandle Thread;
  DWORD Id;
};

// Creates the process, or nothing when every way failed.
std::optional<StartedProcess> CreateWithFallbacks(Launch launch, const ProcessCreators& creators) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(launch.ShowWindow ? SW_SHOWNORMAL : SW_HIDE);
  PROCESS_INFORMATION info{};
  const wchar_t* directory = launch.CurrentDir.empty() ? nullptr : launch.CurrentDir.c_str();
  // The creation functions may write into the command line: each gets a fresh copy.
  const auto commandLine = [&launch] { return launch.CommandLine; };

  if (IsVistaOrLater()) {
    UniqueHandle ownToken;
    if (!::OpenProcessToken(::GetCurrentProcess(), MAXIMUM_ALLOWED, ownToken.Put())) {
      return std::nullopt;
    }
    UniqueHandle primary;
    if (!::DuplicateTokenEx(ownToken.Get(), MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary,
                            primary.Put())) {
      return std::nullopt;
    }
    if (!launch.KeepIntegrity) {
      SetLowIntegrity(primary.Get());  // on failure the child runs at our own level
    }
    std::wstring command = commandLine();
    if (creators.WithToken(primary.Get(), 0, launch.ApplicationName, command.data(), 0, nullptr, directory, &startup,
                           &info)) {
      return StartedProcess(info);
    }
    // An ordinary user lacks the privilege the call above needs.
    command = commandLine();
    if (creators.AsUser(primary.Get(), launch.ApplicationName, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        directory, &startup, &info)) {
      return StartedProcess(info);
    }
  }
  std::wstring command = commandLine();
  if (creators.Plain(launch.ApplicationName, command.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE,
                     nullptr, directory, &startup, &info)) {
    return StartedProcess(info);
  }
  return std::nullopt;
}

}  // namespace

std::uint32_t RunProcess(const std::string& commandLine, bool KeepIntegrity, bool showWindow,
                         const std::string& CurrentDir, bool wait, const ProcessCreators& creators) {
  const std::optional<StartedProcess> started = CreateWithFallbacks(Launch{.CommandLine = ToUtf16(commandLine),
                                                                           .KeepIntegrity = KeepIntegrity,
                                                                           .ShowWindow = showWindow,
                                                                           .CurrentDir = ToUtf16(CurrentDir)},
                                                                    creators);
  if (!started) {
    return 0;
  }
  if (!wait) {
    return started->Id;
  }
  ::WaitForSingleObject(started->Process.Get(), INFINITE);
  DWORD exitCode = 0;
  ::GetExitCodeProcess(started->Process.Get(), &exitCode);
  return exitCode;
}

std::uint32_t StartProgramFile(const std::string& programPath, const ProcessCreators& creators) {
  const std::wstring path = ToUtf16(programPath);
  const std::size_t slash = path.find_last_of(L"\\/");
  if (path.empty() || slash == std::wstring::npos) {
    return 0;
  }
  // The program is named as the file to run, so nothing in its path is interpreted;
  // the command line only hands it its own name, as the shell would.
  const std::optional<StartedProcess> started =
      CreateWithFallbacks(Launch{.ApplicationName = path.c_str(),
                                 .CommandLine = L"\"" + path + L"\"",
                                 .KeepIntegrity = true,
                                 .ShowWindow = true,
                                 .CurrentDir = path.substr(0, slash == 2 ? 3 : slash)},
                          creators);
  return started ? started->Id : 0;
}

bool RestartProgram(const std::string& programPath, const ProcessCreators& creators) {
  const std::optional<std::string> commandLine = RestartCommandLine(programPath, SystemDirectory());
  if (!commandLine) {
    return StartProgramFile(programPath, creators) != 0;
  }
  const std::optional<StartedProcess> started =
      CreateWithFallbacks(Launch{.CommandLine = ToUtf16(*commandLine), .KeepIntegrity = true}, creators);
  if (!started) {
    return false;
  }
  // start returns at once; its exit code tells a program it could not start. An interpreter
  // that takes longer is left to it: the caller waits for the new copy, not for cmd.
  if (::WaitForSingleObject(started->Process.Get(), kLauncherWaitMs) != WAIT_OBJECT_0) {
    return true;
  }
  DWORD exitCode = 0;
  return ::GetExitCodeProcess(started->Process.Get(), &exitCode) && exitCode == 0;
}

std::optional<std::string> RestartCommandLine(const std::string& programPath, const std::string& systemDir) {
  if (programPath.empty() || systemDir.size() < 3 || systemDir[1] != ':' || systemDir[2] != '\\') {
    return std::nullopt;
  }
  for (const std::string* text : {&programPath, &systemDir}) {
    for (const char c : *text) {
      if (c == '"' || c == '%' || static_cast<unsigned char>(c) < 0x20) {
        return std::nullopt;
      }
    }
  }
  const std::string interpreter = systemDir + (systemDir.back() == '\\' ? "" : "\\") + "cmd.exe";
  // /s: cmd takes away the first and the last quote and keeps everything between as it is.
  return "\"" + interpreter + "\" /d /v:off /s /c \"start \"\" \"" + programPath + "\"\"";
}

std::string SystemDirectory() {
  wchar_t buffer[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return {};
  }
  return ToUtf8(std::wstring(buffer, length));
}

IntegrityLevel IntegrityLevelOfRid(DWORD rid) {
  if (rid < SECURITY_MANDATORY_LOW_RID) return IntegrityLevel::Untrusted;
  if (rid < SECURITY_MANDATORY_MEDIUM_RID) return IntegrityLevel::Low;
  if (rid < SECURITY_MANDATORY_HIGH_RID) return IntegrityLevel::Medium;
  if (rid < SECURITY_MANDATORY_SYSTEM_RID) return IntegrityLevel::High;
  return IntegrityLevel::System;
}

IntegrityLevel OwnIntegrityLevel() {
  UniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put())) {
    return IntegrityLevel::Unknown;
  }
  DWORD size = 0;
  ::GetTokenInformation(token.Get(), TokenIntegrityLevel, nullptr, 0, &size);
  if (size < sizeof(TOKEN_MANDATORY_LABEL)) {
    return IntegrityLevel::Unknown;
  }
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token.Get(), TokenIntegrityLevel, buffer.data(), size, &size)) {
    return IntegrityLevel::Unknown;
  }
  const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
  const PSID sid = label->Label.Sid;
  if (sid == nullptr || !::IsValidSid(sid) || *::GetSidSubAuthorityCount(sid) == 0) {
    return IntegrityLevel::Unknown;
  }
  return IntegrityLevelOfRid(*::GetSidSubAuthority(sid, *::GetSidSubAuthorityCount(sid) - 1u));
}

}  // namespace quellox
