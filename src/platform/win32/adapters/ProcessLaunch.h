// Starting processes with a duplicate of the program's own token, at Low integrity on
// request, and the two security functions that older systems lack.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {

// Raised when a function that exists only from Vista on is called on an older system.
class NotOnThisSystemError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// From the version the kernel reports (RtlGetVersion), not the compatibility-shimmed one.
bool IsVistaOrLater();

// CreateProcessWithTokenW, resolved from Advapi32.dll at run time; FALSE when it cannot be
// found. Throws NotOnThisSystemError before Vista, without loading anything.
BOOL CallCreateProcessWithToken(HANDLE token, DWORD logonFlags, LPCWSTR applicationName, LPWSTR commandLine,
                                DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                                LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation);
// ConvertStringSidToSidW, resolved the same way; the identifier is freed with LocalFree.
BOOL CallConvertStringSidToSid(LPCWSTR stringSid, PSID* sid);

// Labels token with the Low mandatory integrity level; true when it was set.
bool SetLowIntegrity(HANDLE token);

// Starts commandLine; CurrentDir empty inherits ours. Without wait: the new process id,
// with wait: its exit code once it has ended; 0 when nothing was started. The process and
// thread handles are always closed.
std::uint32_t RunProcess(const std::string& commandLine, bool KeepIntegrity, bool showWindow,
                         const std::string& CurrentDir, bool wait);

// "cmd.exe /c Explorer "<programPath>"". The path is quoted so that spaces and the
// characters cmd treats specially stay part of it; a path that could break out of the
// quotes or be expanded by cmd (a double quote, "%", a control character) is refused.
std::optional<std::string> RestartCommandLine(const std::string& programPath);

}  // namespace quellox
