#include "platform/sim/SimShell.h"

namespace quellox {

SimShell::SimShell(SimMutexes& mutexes, std::string executablePath)
    : mutexes_(mutexes), executablePath_(std::move(executablePath)) {}

SimShell::~SimShell() { ReleaseInstanceMutex(); }

bool SimShell::SetCurrentDirectory(const std::string& dir) {
  if (OnSetCurrentDirectory && !OnSetCurrentDirectory(dir)) return false;
  CurrentDirectory = dir;
  return true;
}

bool SimShell::RestartSelf(const std::string& programPath) {
  if (!LauncherStarts) return false;
  Restarts.push_back(programPath);
  if (OnRestart) OnRestart();
  if (!NewCopyUpAfterMs) return true;
  if (BringUpNewCopy) {
    BringUpNewCopy(*NewCopyUpAfterMs);
  } else {
    mutexes_.Names.insert(kInstanceMutexName);  // with no desktop to show it on, a copy that is up at once
  }
  return true;
}

bool SimShell::CreateInstanceMutex(const std::string& name) {
  // Like CreateMutexW: the handle is opened either way, and the caller learns
  // whether the object existed before.
  const bool existed = mutexes_.Names.count(name) > 0;
  ReleaseInstanceMutex();
  mutexes_.Names.insert(name);
  mutexName_ = name;
  return !existed;
}

void SimShell::ReleaseInstanceMutex() {
  if (mutexName_.empty()) return;
  mutexes_.Names.erase(mutexes_.Names.find(mutexName_));
  mutexName_.clear();
}

}  // namespace quellox
