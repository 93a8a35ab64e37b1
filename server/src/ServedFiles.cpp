/*
 * Serves files of the data folder from memory and reads one again when its version on disk has
 * changed. Get finds or makes the ServedFileCache for a name and then asks it for Current, which
 * compares a fresh stat with the version it holds. A change builds a new ServedFile with its
 * validators, gzip form and dates. Callers share that object through a shared_ptr, so a reply in
 * progress keeps its version after a newer one takes its place.
 */
#include "ServedFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "HttpCaching.h"
#include "Publish.h"
#include "ReplyEncoding.h"
#include "rules/DatabaseDate.h"
#include "system/Fnv1a.h"

namespace quellox::server {

std::shared_ptr<const ServedFile> ServedFileCache::Current() {
  struct stat info {};
  if (stat(path_.c_str(), &info) != 0) {
    return nullptr;
  }
  const std::int64_t modifiedNs = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  // Held through the read, so requests that meet a changed file together wait for one rebuild.
  const std::lock_guard lock(mutex_);
  if (current_ && current_->Inode == info.st_ino && current_->Size == info.st_size &&
      current_->ModifiedNs == modifiedNs) {
    return current_;
  }
  std::ifstream file(path_, std::ios::binary);
  std::ostringstream bytes;
  // An empty file sets the fail bit of bytes, not of file, so it passes the check below.
  bytes << file.rdbuf();
  if (!file || file.bad()) {
    return nullptr;
  }
  auto served = std::make_shared<ServedFile>();
  served->Bytes = std::move(bytes).str();
  char size[24];
  std::snprintf(size, sizeof size, "%zx", served->Bytes.size());
  // The size is in hex: 255 bytes end the tag in "-ff".
  served->ETag = "\"" + Fnv1a<std::uint64_t>().Add(served->Bytes).Hex() + "-" + size + "\"";
  served->Gzip = GzipOf(served->Bytes);
  if (!served->Gzip.empty() && served->Gzip.size() < served->Bytes.size()) {
    // Cuts the closing quote, so "abc-ff" becomes "abc-ff-gzip", quoted again.
    served->GzipETag = served->ETag.substr(0, served->ETag.size() - 1) + "-gzip\"";
  } else {
    served->Gzip.clear();
  }
  served->Modified = info.st_mtim.tv_sec;
  served->LastModified = HttpDate(served->Modified);
  served->Date = DatabaseDateOf(served->Bytes);
  // These come from the stat made before the read: a file replaced in between no longer matches at
  // the next call and is read again.
  served->Inode = info.st_ino;
  served->Size = info.st_size;
  served->ModifiedNs = modifiedNs;
  current_ = std::move(served);
  return current_;
}

std::shared_ptr<const ServedFile> ServedFiles::Get(const std::string& name) {
  std::shared_ptr<ServedFileCache> cache;
  {
    const std::lock_guard lock(mutex_);
    auto found = caches_.find(name);
    if (found == caches_.end()) {
      // Names come from requests: only files that are there get a place, and few.
      if (access((dataDir_ + "/" + name).c_str(), F_OK) != 0) {
        return nullptr;
      }
      if (caches_.size() >= kMaxFiles) {
        // Requests still holding a dropped cache keep it alive through their own pointer.
        caches_.clear();
      }
      found = caches_.emplace(name, std::make_shared<ServedFileCache>(dataDir_ + "/" + name)).first;
    }
    // Copied so that the map's lock is released before Current reads the disk; a slow file does
    // not hold up the lookup of others.
    cache = found->second;
  }
  return cache->Current();
}

std::string ServedFiles::ActiveName() const { return ActiveDatabaseName(dataDir_); }

}  // namespace quellox::server
