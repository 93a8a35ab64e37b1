// Processes a scenario starts. A ProcessGroup owns them all and kills whatever still
// runs when it goes away, so no test leaves a process behind, pass or fail.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/Wait.h"

namespace quellox::e2e {

class Process {
 public:
  Process(HANDLE process, DWORD pid) : handle_(process), pid_(pid) {}
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  DWORD Pid() const { return pid_; }
  HANDLE Handle() const { return handle_; }
  bool IsRunning() const;
  // The exit code once the process has ended within timeout; nothing if it still runs.
  std::optional<DWORD> WaitForExit(Millis timeout) const;
  void Kill();

 private:
  HANDLE handle_;
  DWORD pid_;
};

class ProcessGroup {
 public:
  ProcessGroup() = default;
  ~ProcessGroup() { KillAll(); }
  ProcessGroup(const ProcessGroup&) = delete;
  ProcessGroup& operator=(const ProcessGroup&) = delete;

  // Starts exe with the arguments (each quoted) in workDir; nullptr when it cannot start.
  Process* Start(const std::wstring& exe, const std::vector<std::wstring>& arguments, const std::wstring& workDir = {});
  // Starts a command line as the system runs a Run value: no program named apart, so an
  // unquoted path with spaces is split where CreateProcess splits it.
  Process* StartCommandLine(const std::wstring& commandLine, const std::wstring& workDir = {});
  void KillAll();

 private:
  Process* Launch(const wchar_t* exe, std::wstring commandLine, const std::wstring& workDir);
  std::vector<std::unique_ptr<Process>> processes_;
};

std::wstring QuoteArgument(const std::wstring& argument);

}  // namespace quellox::e2e
