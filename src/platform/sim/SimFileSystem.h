// An in-memory file system with injectable faults, for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ports/EventLoop.h"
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
  // Held while the lock lives; a path under Lock is held by another program.
  std::unique_ptr<FileLock> LockFile(const std::string& path) override;

  // False when the directory does not exist.
  bool SetCurrentDirectory(const std::string& dir);

  // Faults. A full disk: writes of more than bytesLeft in total fail (nullopt: no limit).
  void SetSpaceLeft(std::optional<std::size_t> bytesLeft) { SpaceLeft = bytesLeft; }
  // No file can be created, changed or removed.
  void SetReadOnly(bool readOnly) { ReadOnly = readOnly; }
  // The user may read but not write in this directory (a program folder under Program Files).
  void SetReadOnlyDirectory(const std::string& dir) { ReadOnlyDirs.insert(dir); }
  // An administrator gives the user write access after all.
  void SetWritableDirectory(const std::string& dir) { ReadOnlyDirs.erase(dir); }
  // Replace fails at its last step, after the temporary was written.
  void SetFailReplace(bool fail) { FailReplace = fail; }
  // Another program holds the file open: reads, writes and removal of it fail.
  void Lock(const std::string& path) { Locked.insert(Resolve(path)); }
  void Unlock(const std::string& path) {
    Locked.erase(Resolve(path));
    Holds.erase(Resolve(path));
  }
  // Another program holds the file for milliseconds from now on the clock's time. A read,
  // replace or append waits the hold out as the real adapters do (kFileHoldWaitMs at
  // most, slept on the clock) and then works or fails. Needs SetClock.
  void HoldFor(const std::string& path, int milliseconds);
  void SetClock(EventLoop* clock) { Clock_ = clock; }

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
  // Whether a held or locked file is still in the way, after the wait a real adapter makes.
  bool InTheWay(const std::string& resolved);
  bool DirectoryExists(const std::string& path) const;
  bool Writable(const std::string& path) const;
  bool TakeSpace(std::size_t bytes);
  void Store(const std::string& path, std::string bytes);

  std::map<std::string, File> Files;
  std::set<std::string> Directories;
  std::set<std::string> Locked;
  std::map<std::string, std::int64_t> Holds;  // path -> the clock's time the hold ends
  // The lock files held through LockFile, shared with the locks. A copy of the file system
  // (a machine a test keeps between two copies of the program) starts with none held.
  struct LockSet {
    std::shared_ptr<std::set<std::string>> Held = std::make_shared<std::set<std::string>>();
    LockSet() = default;
    LockSet(const LockSet&) {}
    LockSet& operator=(const LockSet&) {
      Held = std::make_shared<std::set<std::string>>();
      return *this;
    }
  };
  LockSet HeldLocks;
  EventLoop* Clock_ = nullptr;
  std::map<std::string, int> ReplaceTries;
  std::set<std::string> ReadOnlyDirs;
  std::string CurrentDir;
  std::optional<std::size_t> SpaceLeft;
  bool ReadOnly = false;
  bool FailReplace = false;
  std::int64_t Clock = 0;
};

}  // namespace quellox
