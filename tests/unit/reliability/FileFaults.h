// The ways a write can fail on a user's machine, as the simulated file system stages them.
#pragma once

#include <cstddef>
#include <string>

#include "platform/sim/SimFileSystem.h"

namespace quellox::testing {

enum class FileFault { FullDisk, ReadOnlyDirectory, FailingRename, LockedFile };

inline const char* FaultName(FileFault fault) {
  switch (fault) {
    case FileFault::FullDisk:
      return "FullDisk";
    case FileFault::ReadOnlyDirectory:
      return "ReadOnlyDirectory";
    case FileFault::FailingRename:
      return "FailingRename";
    case FileFault::LockedFile:
      return "LockedFile";
  }
  return "?";
}

// Starts the fault; path is the file another program holds open for LockedFile, and a
// full disk keeps spaceLeft bytes, room for a part of a write but not all of it.
inline void Inject(SimFileSystem& files, FileFault fault, const std::string& path, std::size_t spaceLeft = 0) {
  switch (fault) {
    case FileFault::FullDisk:
      files.SetSpaceLeft(spaceLeft);
      break;
    case FileFault::ReadOnlyDirectory:
      files.SetReadOnly(true);
      break;
    case FileFault::FailingRename:
      files.SetFailReplace(true);
      break;
    case FileFault::LockedFile:
      files.Lock(path);
      break;
  }
}

inline void Clear(SimFileSystem& files, const std::string& path) {
  files.SetSpaceLeft(std::nullopt);
  files.SetReadOnly(false);
  files.SetFailReplace(false);
  files.Unlock(path);
}

inline constexpr FileFault kAllFaults[] = {FileFault::FullDisk, FileFault::ReadOnlyDirectory, FileFault::FailingRename,
                                           FileFault::LockedFile};

}  // namespace quellox::testing
