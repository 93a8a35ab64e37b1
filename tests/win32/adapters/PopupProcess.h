// Runs tests/tools/quellox_popup.exe and reads back which windows it opened.
#pragma once

#include <string>
#include <vector>

#include "ports/Types.h"
#include "platform/win32/adapters/Handles.h"

namespace quellox::test {

// The Windows form of a path the build wrote in Unix form (Wine maps / to Z:).
std::wstring WindowsPath(const std::string& path);
// Where the build put quellox_popup.exe.
std::wstring PopupExePath();
// A fresh, empty directory under the temporary directory.
std::wstring MakeTempDirectory();
// Deletes a directory and everything in it.
void RemoveDirectoryTree(const std::wstring& directory);

class PopupProcess {
 public:
  // Starts the helper with these options (UTF-8) and waits until its windows exist.
  explicit PopupProcess(const std::vector<std::string>& options);
  PopupProcess(const PopupProcess&) = delete;
  PopupProcess& operator=(const PopupProcess&) = delete;
  // Kills the helper if it is still running.
  ~PopupProcess();

  bool Ready() const { return ready_; }
  ProcessId Pid() const { return pid_; }
  WindowHandle Window(std::size_t index) const { return windows_.at(index); }
  WindowHandle Child(std::size_t window, std::size_t child) const { return children_.at(window).at(child); }
  // True once the helper waits for input with none pending (WaitForInputIdle).
  bool WaitUntilIdle(unsigned timeoutMs = 5000);
  // True when the helper ended within timeoutMs; exitCode receives its exit code.
  bool WaitForExit(unsigned timeoutMs, unsigned long* exitCode = nullptr);

 private:
  UniqueHandle process_;
  std::wstring reportFile_;
  bool ready_ = false;
  ProcessId pid_ = 0;
  std::vector<WindowHandle> windows_;
  std::vector<std::vector<WindowHandle>> children_;
};

}  // namespace quellox::test
