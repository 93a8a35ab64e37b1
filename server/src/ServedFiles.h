// The files of the data folder that are served, read once per version on disk rather
// than once per request.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quellox::server {

inline constexpr const char* kPublicDataFile = "PublicData.txt";

// One version of a served file (a database or a signature).
struct ServedFile {
  std::string Bytes;
  std::string ETag;
  // The gzip form, made once with the file, with a validator of its own; empty when
  // compressing does not make it smaller.
  std::string Gzip;
  std::string GzipETag;
  std::string LastModified;
  std::time_t Modified = 0;
  std::optional<std::int64_t> Date;
  // What identifies the version on disk: a replaced file has a new inode.
  ino_t Inode = 0;
  off_t Size = -1;
  std::int64_t ModifiedNs = 0;
};

// One file's served version, read again only when the file on disk changed.
class ServedFileCache {
 public:
  explicit ServedFileCache(std::string path) : path_(std::move(path)) {}

  // nullptr when the file cannot be read.
  std::shared_ptr<const ServedFile> Current();

 private:
  std::string path_;
  std::mutex mutex_;
  std::shared_ptr<const ServedFile> current_;
};

class ServedFiles {
 public:
  explicit ServedFiles(std::string dataDir) : dataDir_(std::move(dataDir)) {}

  // name is a plain file name of the folder; nullptr when it cannot be read.
  std::shared_ptr<const ServedFile> Get(const std::string& name);

  // The database /PublicData.txt stands for now.
  std::string ActiveName() const;

 private:
  static constexpr std::size_t kMaxFiles = 16;
  std::string dataDir_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<ServedFileCache>> caches_;
};

}  // namespace quellox::server
