// Files of the program, named by UTF-8 paths relative to the current directory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quellox {

// What identifies one version of a file on disk.
struct FileStamp {
  std::uint64_t Size = 0;
  std::int64_t WriteTime = 0;  // platform ticks; only compared for equality
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Another program may hold a file for a moment (a scanner, an indexer, a backup, a reader
// of the log): reads, replaces and appends wait such a hold out for about 0.6 s before
// they fail.
inline constexpr int kFileHoldWaitMs = 630;

// A file held open so that no other program may open it, for as long as this lives.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual bool Exists(const std::string& path) = 0;
  // The whole file; nullopt when it does not exist or cannot be read.
  virtual std::optional<std::string> ReadAll(const std::string& path) = 0;
  // Writes bytes to a temporary file in the same directory and replaces path with it
  // in one step. On failure the old file is untouched and the temporary is gone.
  virtual bool Replace(const std::string& path, std::string_view bytes) = 0;
  // Appends bytes to an existing file, all or nothing: a failed append leaves the
  // file as it was.
  virtual bool Append(const std::string& path, std::string_view bytes) = 0;
  // Size and last write time; nullopt when the file does not exist.
  virtual std::optional<FileStamp> Stamp(const std::string& path) = 0;
  // Only the tests remove files; the program replaces them whole.
  virtual bool Remove(const std::string& path) = 0;
  // Whether a new file can be made in the directory now, tried with one that is made and
  // removed at once: on Windows the folder's access list decides, not its attributes.
  virtual bool CanCreateFilesIn(const std::string& dir) = 0;
  // Makes the directory (its parent must exist); true when it exists afterwards.
  virtual bool CreateDirectory(const std::string& dir) = 0;
  // Opens path, made when missing, so that no one else can lock it while the lock lives
  // (another process, or another lock of this one); nullptr when someone holds it or it
  // cannot be made. Tried once: no wait.
  virtual std::unique_ptr<FileLock> LockFile(const std::string& path) = 0;
};

}  // namespace quellox
