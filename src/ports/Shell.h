// The shell and the program's own process.
#pragma once

#include <string>

namespace quellox {

class Shell {
 public:
  virtual ~Shell() = default;

  // Full path of the running executable (its module file name).
  virtual std::string ExecutablePath() = 0;
  virtual bool SetCurrentDirectory(const std::string& dir) = 0;
  // The user's local application data folder (%LOCALAPPDATA%); empty when unknown.
  virtual std::string LocalAppDataDir() = 0;
  // ShellExecuteW "open", SW_SHOWMAXIMIZED; the result is not looked at.
  virtual void OpenUrl(const std::string& target) = 0;
  // Starts a new copy of the program at programPath and waits for the launcher.
  virtual void RestartSelf(const std::string& programPath) = 0;
  // Plays a WAVE resource of the program asynchronously; a missing one plays nothing.
  virtual void PlayWaveResource(const std::string& name) = 0;

  // Creates or opens the named single-instance mutex; false when it already existed.
  virtual bool CreateInstanceMutex(const std::string& name) = 0;
  // Releases the mutex before a restart so the new copy is not turned away.
  virtual void ReleaseInstanceMutex() = 0;
};

}  // namespace quellox
