// The shell and the program's process, recorded for tests.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ports/Shell.h"

namespace quellox {

// Named mutexes shared by every SimShell of one test, like the objects of one logon.
struct SimMutexes {
  std::multiset<std::string> Names;
};

class SimShell : public Shell {
 public:
  explicit SimShell(SimMutexes& mutexes, std::string executablePath = "C:\\Program Files\\Quellox\\Quellox.exe");
  ~SimShell() override;

  std::string CurrentDirectory;
  std::string LocalAppData = "C:\\Users\\user\\AppData\\Local";
  // Runs when the program changes its current directory (a SimFileSystem may follow it).
  std::function<bool(const std::string&)> OnSetCurrentDirectory;
  std::vector<std::string> OpenedUrls;
  std::vector<std::string> Restarts;
  std::vector<std::string> SoundsPlayed;
  // Runs as the new copy would start.
  std::function<void()> OnRestart;
  // What a restart does on the system: the launcher starts or the system refuses it; the
  // new copy comes up (takes the mutex and shows its main window) that long after, or
  // never (it failed to start, or hung before its window). SimPlatform wires BringUpNewCopy;
  // without it the copy takes the mutex at once.
  bool LauncherStarts = true;
  std::optional<int> NewCopyUpAfterMs = 300;
  std::function<void(int afterMs)> BringUpNewCopy;
  IntegrityLevel Integrity = IntegrityLevel::Medium;

  std::string ExecutablePath() override { return executablePath_; }
  bool SetCurrentDirectory(const std::string& dir) override;
  std::string LocalAppDataDir() override { return LocalAppData; }
  void OpenUrl(const std::string& target) override { OpenedUrls.push_back(target); }
  bool RestartSelf(const std::string& programPath) override;
  IntegrityLevel OwnIntegrityLevel() override { return Integrity; }
  void PlayWaveResource(const std::string& name) override { SoundsPlayed.push_back(name); }
  bool CreateInstanceMutex(const std::string& name) override;
  void ReleaseInstanceMutex() override;
  bool InstanceMutexExists(const std::string& name) override { return mutexes_.Names.contains(name); }
  bool HoldsMutex() const { return !mutexName_.empty(); }

 private:
  SimMutexes& mutexes_;
  std::string executablePath_;
  std::string mutexName_;
};

}  // namespace quellox
