// The shell port: the program's own file, the shell, sounds and the single-instance mutex.
#pragma once

#include "platform/win32/adapters/Handles.h"
#include "ports/Shell.h"

namespace quellox {

class Win32Shell final : public Shell {
 public:
  std::string ExecutablePath() override;
  bool SetCurrentDirectory(const std::string& dir) override;
  std::string LocalAppDataDir() override;
  void OpenUrl(const std::string& target) override;
  // Through the command interpreter, or directly for a path it would change.
  bool RestartSelf(const std::string& programPath) override;
  IntegrityLevel OwnIntegrityLevel() override;
  void PlayWaveResource(const std::string& name) override;
  bool CreateInstanceMutex(const std::string& name) override;
  void ReleaseInstanceMutex() override;
  bool InstanceMutexExists(const std::string& name) override;

 private:
  UniqueHandle instanceMutex_;
};

}  // namespace quellox
