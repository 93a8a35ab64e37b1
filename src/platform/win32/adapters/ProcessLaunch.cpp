#include "platform/win32/adapters/ProcessLaunch.h"

#include <string_view>
#include <vector>

#include "platform/win32/adapters/Handles.h"
#include "platform/win32/adapters/Utf16.h"

namespace quellox {
namespace {

constexpr const wchar_t* kLowIntegritySid = L"S-1-16-4096";
// The interpreter's start hands the program over and ends at once.
constexpr DWORD kLauncherWaitMs = 3000;

}  // namespace

bool SetLowIntegrity(HANDLE token) {
  PSID sid = nullptr;
  if (!::ConvertStringSidToSidW(kLowIntegritySid, &sid)) {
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
      .WithToken = &::CreateProcessWithTokenW, .AsUser = &::CreateProcessAsUserW, .Plain = &::CreateProcessW};
}

namespace {

struct Launch {
  const wchar_t* ApplicationName = nullptr;
  std::wstring CommandLine;
  bool KeepIntegrity = false;
  bool ShowWindow = false;
  std::wstring CurrentDir;
  DWORD CreationFlags = 0;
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

  if (!launch.KeepIntegrity) {
    // A process below our own integrity level can only be made from a primary token that
    // carries the lower label: our own token is duplicated, labelled Low, and handed to
    // the creation. Nothing else here touches tokens.
    UniqueHandle ownToken;
    UniqueHandle primary;
    if (::OpenProcessToken(::GetCurrentProcess(), MAXIMUM_ALLOWED, ownToken.Put()) &&
        ::DuplicateTokenEx(ownToken.Get(), MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary,
                           primary.Put())) {
      SetLowIntegrity(primary.Get());  // on failure the child runs at our own level
      std::wstring command = commandLine();
      if (creators.WithToken(primary.Get(), 0, launch.ApplicationName, command.data(), launch.CreationFlags, nullptr,
                             directory, &startup, &info)) {
        return StartedProcess(info);
      }
      // An ordinary user lacks the privilege the call above needs.
      command = commandLine();
      if (creators.AsUser(primary.Get(), launch.ApplicationName, command.data(), nullptr, nullptr, FALSE,
                          launch.CreationFlags, nullptr, directory, &startup, &info)) {
        return StartedProcess(info);
      }
    }
  }
  std::wstring command = commandLine();
  if (creators.Plain(launch.ApplicationName, command.data(), nullptr, nullptr, FALSE,
                     CREATE_DEFAULT_ERROR_MODE | launch.CreationFlags, nullptr, directory, &startup, &info)) {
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
  // No console: a hidden start is not honoured by every default terminal on Windows 11.
  const std::optional<StartedProcess> started = CreateWithFallbacks(
      Launch{.CommandLine = ToUtf16(*commandLine), .KeepIntegrity = true, .CreationFlags = CREATE_NO_WINDOW}, creators);
  // A policy may bar the interpreter (AppLocker, software restriction policies:
  // ERROR_ACCESS_DISABLED_BY_POLICY), or it may say that its start failed: then the
  // program is started directly.
  if (!started) {
    return StartProgramFile(programPath, creators) != 0;
  }
  // start returns at once; its exit code tells a program it could not start. An interpreter
  // that takes longer is left to it: the caller waits for the new copy, not for cmd.
  if (::WaitForSingleObject(started->Process.Get(), kLauncherWaitMs) != WAIT_OBJECT_0) {
    return true;
  }
  DWORD exitCode = 0;
  if (::GetExitCodeProcess(started->Process.Get(), &exitCode) && exitCode == 0) {
    return true;
  }
  return StartProgramFile(programPath, creators) != 0;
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
