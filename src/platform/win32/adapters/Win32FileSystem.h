// The file system port on the real files; paths relative to the current directory.
#pragma once

#include "ports/FileSystem.h"

namespace quellox {

class Win32FileSystem final : public FileSystem {
 public:
  bool Exists(const std::string& path) override;
  std::optional<std::string> ReadAll(const std::string& path) override;
  bool Replace(const std::string& path, std::string_view bytes) override;
  bool Append(const std::string& path, std::string_view bytes) override;
  std::optional<FileStamp> Stamp(const std::string& path) override;
  bool Remove(const std::string& path) override;
  bool CanCreateFilesIn(const std::string& dir) override;
  bool CreateDirectory(const std::string& dir) override;
  // Opened without sharing, hidden, and gone when the lock ends (or the process does).
  std::unique_ptr<FileLock> LockFile(const std::string& path) override;
};

}  // namespace quellox
