// Files on a POSIX system; paths are UTF-8, relative ones resolve against the current directory.
#pragma once

#include "ports/FileSystem.h"

namespace quellox {

class PosixFileSystem : public FileSystem {
 public:
  bool Exists(const std::string& path) override;
  std::optional<std::string> ReadAll(const std::string& path) override;
  // A uniquely named temporary in the same directory, synced, then renamed over path.
  bool Replace(const std::string& path, std::string_view bytes) override;
  // Cut back to the old size when the write comes up short.
  bool Append(const std::string& path, std::string_view bytes) override;
  // Size and modification time in nanoseconds.
  std::optional<FileStamp> Stamp(const std::string& path) override;
  bool Remove(const std::string& path) override;
  bool CanCreateFilesIn(const std::string& dir) override;
  bool CreateDirectory(const std::string& dir) override;
  // An flock on the file, which stays behind when the lock ends: removing it would race
  // with the next locker's open.
  std::unique_ptr<FileLock> LockFile(const std::string& path) override;
};

}  // namespace quellox
