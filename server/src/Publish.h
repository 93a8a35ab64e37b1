// Putting a new public rule database in place.
#pragma once

#include <optional>
#include <string>

namespace quellox::server {

// The lock file in the data directory that every publish holds from reading the served
// database's date until the new file is in place, so that of two publishes at once the
// older database can never end up served.
inline constexpr const char* kPublishLockFile = ".publish.lock";

// Holds dataDir's publish lock while it lives.
class PublishLock {
 public:
  // Waits for the lock; nullopt with error set when the lock file cannot be opened.
  static std::optional<PublishLock> Take(const std::string& dataDir, std::string& error);
  PublishLock(PublishLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  PublishLock& operator=(PublishLock&&) = delete;
  ~PublishLock();

 private:
  explicit PublishLock(int fd) : fd_(fd) {}
  int fd_;
};

// Checks candidate as the program checks a downloaded database (a whole body under the
// reply limit, a rule file whose first line is its date), then, under the publish lock,
// that its date is newer than the served one's, and replaces dataDir's PublicData.txt by
// it in one rename. With a signingKey (a private key file of --make-key), its signature
// goes beside it first as PublicData.txt.sig; without one, a served signature refuses the
// publish, since clients would refuse the database. The reason for a refusal, or nullopt
// when it was published.
std::optional<std::string> PublishDatabase(const std::string& dataDir, const std::string& candidate,
                                           const std::string& signingKey = "");

// Writes bytes whole beside dataDir's file name and renames them over it; the caller
// holds the publish lock. The file's time is later by a second at least than the one
// it replaces, so that a cache's If-Modified-Since never takes the new file for the
// old. The reason for a failure, or nullopt.
std::optional<std::string> ReplaceFile(const std::string& dataDir, const std::string& name, const std::string& bytes);

}  // namespace quellox::server
