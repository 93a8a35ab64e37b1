// An in-memory file system with injectable faults, for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ports/FileSystem.h"

namespace quellox {

// Paths are compared exactly; "/" and "\" both separate directories. The current
// directory (a path without a separator) always exists; others exist once added,
// explicitly or by Put. Until SetCurrentDirectory is called, a relative path stands for
// itself; afterwards it is taken inside that directory.
class SimFileSystem : public FileSystem {
 public:
  bool Exists(const std::string& path) override;
  std::optional<std::string> ReadAll(const std::string& path) override;
  bool Replace(const std::string& path, std::string_view bytes) override;
  bool Append(const std::string& path, std::string_view bytes) override;
  std::optional<FileStamp> Stamp(const std::string& path) override;
  bool Remove(const std::string& path) override;
  bool CanCreateFilesIn(const std::string& dir) override;
  bool CreateDirectory(const std::string& dir) override;

  // False when the directory does not exist.
  bool SetCurrentDirectory(const std::string& dir);

  // Faults. A full disk: writes of more than bytesLeft in total fail (nullopt: no limit).
  void SetSpaceLeft(std::optional<std::size_t> bytesLeft) { SpaceLeft = bytesLeft; }
  // No file can be created, changed or removed.
  void SetReadOnly(bool readOnly) { ReadOnly = readOnly; }
  // The user may read but not write in this directory (a program folder under Program Files).
  void SetReadOnlyDirectory(const std::string& dir) { ReadOnlyDirs.insert(dir); }
  // Replace fails at its last step, after the temporary was written.
  void SetFailReplace(bool fail) { FailReplace = fail; }
  // Another program holds the file open: reads, writes and removal of it fail.
  void Lock(const std::string& path) { Locked.insert(Resolve(path)); }
  void Unlock(const std::string& path) { Locked.erase(Resolve(path)); }

  // Inspection, bypassing the faults. Put creates the file's directories.
  void AddDirectory(const std::string& path);
  void Put(const std::string& path, std::string_view bytes);
  std::optional<std::string> Get(const std::string& path) const;
  std::vector<std::string> Paths() const;
  // How often Replace was asked to write path, whether or not it could.
  int ReplaceAttempts(const std::string& path) const;

 private:
  struct File {
    std::string Bytes;
    std::int64_t WriteTime = 0;
  };

  std::string Resolve(const std::string& path) const;
  bool DirectoryExists(const std::string& path) const;
  bool Writable(const std::string& path) const;
  bool TakeSpace(std::size_t bytes);
  void Store(const std::string& path, std::string bytes);

  std::map<std::string, File> Files;
  std::set<std::string> Directories;
  std::set<std::string> Locked;
  std::map<std::string, int> ReplaceTries;
  std::set<std::string> ReadOnlyDirs;
  std::string CurrentDir;
  std::optional<std::size_t> SpaceLeft;
  bool ReadOnly = false;
  bool FailReplace = false;
  std::int64_t Clock = 0;
};

}  // namespace quellox
