// The shell and the program's own process.
#pragma once

#include <string>

namespace quellox {

// The single-instance mutex's name: no namespace prefix, so one per user's logon.
inline constexpr const char* kInstanceMutexName = "Quellox";

// How far Windows trusts a process (its mandatory integrity level). Below Medium a program
// can write almost nothing of the user's and UIPI keeps it from every other program's windows.
enum class IntegrityLevel { Unknown, Untrusted, Low, Medium, High, System };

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
  // Starts a new copy of the program at programPath at our own integrity level; false when
  // nothing could be started. Does not wait for the copy to come up.
  virtual bool RestartSelf(const std::string& programPath) = 0;
  // Our own process's integrity level; Unknown when it cannot be read.
  virtual IntegrityLevel OwnIntegrityLevel() = 0;
  // Plays a WAVE resource of the program asynchronously; a missing one plays nothing.
  virtual void PlayWaveResource(const std::string& name) = 0;

  // Creates or opens the named single-instance mutex; false when it already existed.
  virtual bool CreateInstanceMutex(const std::string& name) = 0;
  // Releases the mutex before a restart so the new copy is not turned away.
  virtual void ReleaseInstanceMutex() = 0;
  // Whether some process holds the named mutex, without creating it.
  virtual bool InstanceMutexExists(const std::string& name) = 0;
};

}  // namespace quellox
