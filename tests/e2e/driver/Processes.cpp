/*
 * Starts child processes and keeps their handles. Start and StartCommandLine both end in Launch,
 * which hands the new process handle to a Process in the group's list. Entries stay in that list
 * as long as the group lives, so the returned pointers remain valid after KillAll and can still be
 * asked for an exit code.
 */
#include "driver/Processes.h"

#include <cstdio>

namespace quellox::e2e {

Process::~Process() {
  Kill();
  ::CloseHandle(handle_);
}

bool Process::IsRunning() const { return ::WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT; }

std::optional<DWORD> Process::WaitForExit(Millis timeout) const {
  // The wait comes first because GetExitCodeProcess reports 259 (STILL_ACTIVE) for a running
  // process, which could also be a real exit code.
  if (::WaitForSingleObject(handle_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!::GetExitCodeProcess(handle_, &code)) return std::nullopt;
  return code;
}

// TerminateProcess returns before the process is gone, hence the wait of up to 5 seconds. A
// process that has already ended keeps its own exit code instead of 99.
void Process::Kill() {
  if (IsRunning()) {
    ::TerminateProcess(handle_, 99);
    ::WaitForSingleObject(handle_, 5000);
  }
}

// Quotes an argument so that the usual Windows parsing gives back the same text. An empty argument
// becomes "" because it would otherwise vanish from the command line.
std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: one backslash and a quote go out as three
    // backslashes and the quote, while those in C:\my dir stay single.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote follows, so a final backslash is doubled; left single, it would escape that
  // quote.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

Process* ProcessGroup::Start(const std::wstring& exe, const std::vector<std::wstring>& arguments,
                             const std::wstring& workDir) {
  std::wstring commandLine = QuoteArgument(exe);
  for (const std::wstring& argument : arguments) commandLine += L" " + QuoteArgument(argument);
  return Launch(exe.c_str(), commandLine, workDir);
}

Process* ProcessGroup::StartCommandLine(const std::wstring& commandLine, const std::wstring& workDir) {
  return Launch(nullptr, commandLine, workDir);
}

// The command line is taken by value because CreateProcessW may write into the buffer it is given.
Process* ProcessGroup::Launch(const wchar_t* exe, std::wstring commandLine, const std::wstring& workDir) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // A start that Wine refuses now and then is tried again, and said on the test's output;
  // what the started program then does is the test's business.
  for (int attempt = 1;; ++attempt) {
    if (::CreateProcessW(exe, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         workDir.empty() ? nullptr : workDir.c_str(), &startup, &info)) {
      break;
    }
    const DWORD error = ::GetLastError();
    std::fprintf(stderr, "could not start %ls (error %lu, attempt %d)\n", commandLine.c_str(), error, attempt);
    if (attempt == 3) return nullptr;
    ::Sleep(200);
  }
  ::CloseHandle(info.hThread);
  processes_.push_back(std::make_unique<Process>(info.hProcess, info.dwProcessId));
  return processes_.back().get();
}

void ProcessGroup::KillAll() {
  for (auto& process : processes_) process->Kill();
}

}  // namespace quellox::e2e
