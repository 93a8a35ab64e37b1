// Starting processes with a duplicate of the program's own token, at Low integrity on
// request, and the two security functions that older systems lack.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/win32/adapters/WindowsApi.h"
#include "ports/Shell.h"

namespace quellox {

// Labels token with the Low mandatory integrity level; true when it was set.
bool SetLowIntegrity(HANDLE token);

// The three system calls that create a process, in the order they are tried; a test
// replaces them to make each fail in turn.
struct ProcessCreators {
  // CreateProcessWithTokenW: needs SE_IMPERSONATE_NAME, which an ordinary user's
  // process does not hold (ERROR_PRIVILEGE_NOT_HELD).
  std::function<BOOL(HANDLE token, DWORD logonFlags, LPCWSTR applicationName, LPWSTR commandLine, DWORD creationFlags,
                     LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                     LPPROCESS_INFORMATION processInformation)>
      WithToken;
  // CreateProcessAsUserW: with a restricted copy of the caller's own primary token (the
  // Low-integrity duplicate) it needs no privilege beyond what every user holds.
  std::function<BOOL(HANDLE token, LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                     LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                     LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                     LPPROCESS_INFORMATION processInformation)>
      AsUser;
  // CreateProcessW: the program's own token and level.
  std::function<BOOL(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                     LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                     LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                     LPPROCESS_INFORMATION processInformation)>
      Plain;

  // The real calls.
  static ProcessCreators System();
};

// Starts commandLine; CurrentDir empty inherits ours. KeepIntegrity: CreateProcessW, at our
// own level. Otherwise the process gets a duplicate of our token at Low integrity through
// CreateProcessWithTokenW, or, when that fails, CreateProcessAsUserW with the same
// duplicate, or, when that fails too, CreateProcessW at our own level. Without wait: the
// new process id, with wait: its exit code once it has ended; 0 when nothing was started.
// The process and thread handles are always closed.
std::uint32_t RunProcess(const std::string& commandLine, bool KeepIntegrity, bool showWindow,
                         const std::string& CurrentDir, bool wait,
                         const ProcessCreators& creators = ProcessCreators::System());

// Starts the program file at programPath itself, at our own level, in its own folder,
// without waiting: for a path that the command interpreter would change. The new
// process id, 0 when nothing was started.
std::uint32_t StartProgramFile(const std::string& programPath,
                               const ProcessCreators& creators = ProcessCreators::System());

// Restarts the program at programPath at our own integrity level: through the command
// interpreter (RestartCommandLine), started without a console window; directly
// (StartProgramFile) for a path the interpreter would change, and when the interpreter
// cannot run (a policy bars it) or ends with an error. False when nothing was started.
bool RestartProgram(const std::string& programPath, const ProcessCreators& creators = ProcessCreators::System());

// "<systemDir>\cmd.exe" /d /v:off /s /c "start "" "<programPath>"": the interpreter by its
// full name, so that no cmd.exe in our own folder or the current one runs instead; without
// the user's AutoRun commands (/d) or delayed expansion (/v:off); start hands the program
// our own token, so the new copy runs at our level. The path is quoted so that spaces and
// the characters cmd treats specially stay part of it; a path that could break out of the
// quotes or be expanded by cmd (a double quote, "%", a control character), or a system
// folder that is no full path, is refused.
std::optional<std::string> RestartCommandLine(const std::string& programPath, const std::string& systemDir);

// The system folder (GetSystemDirectoryW); empty when it cannot be read.
std::string SystemDirectory();

// The mandatory level that an integrity RID (the last sub-authority of a token's
// integrity SID) stands for.
IntegrityLevel IntegrityLevelOfRid(DWORD rid);
// Our own process's level, read from its token; Unknown when it cannot be read.
IntegrityLevel OwnIntegrityLevel();

}  // namespace quellox
