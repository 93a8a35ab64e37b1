#include "Publish.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Signing.h"
#include "UpdateService.h"
#include "online/DatabaseSignature.h"
#include "online/HttpText.h"
#include "online/RuleDatabase.h"
#include "rules/DatabaseDate.h"

namespace quellox::server {

namespace {

// Hands the candidate to the program's own download path as if a server had sent it.
class CandidateTransport final : public HttpTransport {
 public:
  explicit CandidateTransport(const std::string& bytes) : bytes_(bytes) {}
  std::optional<HttpResponse> Get(const HttpRequest& request) override {
    HttpResponse response;
    response.Status = 200;
    response.Body = request.MaxBodyBytes == 0 ? bytes_ : bytes_.substr(0, request.MaxBodyBytes);
    return response;
  }

 private:
  const std::string& bytes_;
};

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  if (file.bad()) {
    return std::nullopt;
  }
  return std::move(bytes).str();
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<PublishLock> PublishLock::Take(const std::string& dataDir, std::string& error) {
  const std::string path = dataDir + "/" + kPublishLockFile;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  int locked = 0;
  while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    error = "cannot lock " + path + ": " + std::strerror(errno);
    close(fd);
    return std::nullopt;
  }
  return PublishLock(fd);
}

PublishLock::~PublishLock() {
  if (fd_ >= 0) {
    close(fd_);  // releases the lock
  }
}

std::optional<std::string> ReplaceFile(const std::string& dataDir, const std::string& name, const std::string& bytes) {
  const std::string target = dataDir + "/" + name;
  // Written whole beside the served file, then renamed over it: a request sees the old
  // file or the new one, never a part.
  std::string temporary = dataDir + "/." + name + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    return "cannot write into " + dataDir + ": " + std::strerror(errno);
  }
  bool written = fchmod(fd, 0644) == 0 && WriteAll(fd, bytes);
  struct stat old {};
  if (written && stat(target.c_str(), &old) == 0) {
    // A replacement within the second of the last one would carry the same
    // Last-Modified, and a cache that asks If-Modified-Since would keep the old file.
    struct stat fresh {};
    if (fstat(fd, &fresh) == 0 && fresh.st_mtim.tv_sec <= old.st_mtim.tv_sec) {
      const timespec times[2] = {{0, UTIME_OMIT}, {old.st_mtim.tv_sec + 1, 0}};
      written = futimens(fd, times) == 0;
    }
  }
  written = written && fsync(fd) == 0;
  const int error = errno;
  close(fd);
  if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
    const std::string why = std::strerror(written ? errno : error);
    unlink(temporary.c_str());
    return "cannot replace " + target + ": " + why;
  }
  if (const int dir = open(dataDir.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return std::nullopt;
}

std::optional<std::string> PublishDatabase(const std::string& dataDir, const std::string& candidate,
                                           const std::string& signingKey) {
  const auto bytes = ReadWhole(candidate);
  if (!bytes) {
    return "cannot read " + candidate;
  }
  if (bytes->size() >= kMaxReplyBodyBytes) {
    return "the file has " + std::to_string(bytes->size()) + " bytes; the program takes only databases under " +
           std::to_string(kMaxReplyBodyBytes) + " bytes";
  }
  CandidateTransport transport(*bytes);
  const std::string text = HttpGetWholeText(transport, "candidate", 0);
  // The server reads the date from the file as published, with the same reader.
  const auto date = DatabaseDateOf(*bytes);
  if (!IsValidPublicDatabase(text) || !date) {
    return "not a rule database the program accepts: the first line must be its date (digits only) and every "
           "further line a well-formed rule line";
  }
  std::string error;
  const auto lock = PublishLock::Take(dataDir, error);
  if (!lock) {
    return error;
  }
  // Read again under the lock: another publish may have put a newer database in place
  // since this one began.
  if (const auto served = ReadWhole(dataDir + "/" + kPublicDataFile)) {
    const auto servedDate = DatabaseDateOf(*served);
    if (servedDate && *date <= *servedDate) {
      return "its date " + std::to_string(*date) + " is not newer than the served database's " +
             std::to_string(*servedDate) + "; clients would not take it";
    }
  }
  // The signature covers the text as the program reads it (without the mark in front),
  // which is what a client checks and writes. It goes in place first: a client between
  // the two renames is refused once and gets both on its next try.
  const std::string signatureName = std::string(kPublicDataFile) + kSignatureSuffix;
  if (!signingKey.empty()) {
    const auto signature = SignWithKeyFile(signingKey, text, error);
    if (!signature) {
      return error;
    }
    if (auto failed = ReplaceFile(dataDir, signatureName, *signature)) {
      return failed;
    }
  } else if (access((dataDir + "/" + signatureName).c_str(), F_OK) == 0) {
    return "the served database is signed (" + dataDir + "/" + signatureName +
           "), and clients that trust the key would refuse an unsigned one: give --signing-key, or remove that "
           "file to stop signing";
  }
  return ReplaceFile(dataDir, kPublicDataFile, *bytes);
}

}  // namespace quellox::server
