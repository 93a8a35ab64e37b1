// Putting a new public rule database in place.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellox::server {

// The lock file in the data directory that every publish holds from reading the served
// database's date until the new file is in place, so that of two publishes at once the
// older database can never end up served.
inline constexpr const char* kPublishLockFile = ".publish.lock";
// One line per switch, "<date> <unix time>", from which a prune knows how long each
// version has been replaced.
inline constexpr const char* kPublishHistoryFile = ".publish.history";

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

// Every published database stays under a name of its own, PublicData-<date>.txt, with
// its signature beside it as PublicData-<date>.txt.sig; neither changes once written, so
// caches may keep them for good. PublicData.txt is a link to the one served now: the
// server reads that link once per request and serves the pair it names, and a switch is
// one rename of the link.
std::string VersionFileName(std::int64_t date);
// The date of a name that VersionFileName gives, or nullopt for any other name.
std::optional<std::int64_t> VersionDateOf(std::string_view name);

// The file /PublicData.txt is served from: what the link names, or PublicData.txt
// itself in a folder that has never had a version published.
std::string ActiveDatabaseName(const std::string& dataDir);

// Where a publish writes, in order; a test fails one as a full disk would.
enum class PublishStep { WriteDatabase, WriteSignature, Switch, LinkSignature, History };
// The errno the step fails with, or 0.
using PublishFault = std::function<int(PublishStep)>;

// Checks candidate as the program checks a downloaded database (a whole body under the
// reply limit, a rule file whose first line is its date), then, under the publish lock,
// that its date is newer than the served one's, and writes it as its version with,
// given a signingKey (a private key file of --make-key), its signature. Without
// stageOnly it is then switched to (ActivateDatabase). Without a key, a served
// signature refuses the publish, since clients would refuse the database. The reason
// for a refusal, or nullopt when it was published.
std::optional<std::string> PublishDatabase(const std::string& dataDir, const std::string& candidate,
                                           const std::string& signingKey = "", bool stageOnly = false,
                                           const PublishFault& fault = {});

// Makes the version of date the served one: it must be there, newer than the served one
// and, when that is signed, signed too. Several hosts behind one name get every version
// staged first and are switched last, so that no host names a pair that another lacks.
std::optional<std::string> ActivateDatabase(const std::string& dataDir, std::int64_t date,
                                            const PublishFault& fault = {});

// Removes the versions that were replaced more than keep before now, with their
// signatures; the served one and staged newer ones stay. The names removed, or the
// reason it failed.
std::optional<std::string> PruneVersions(const std::string& dataDir, std::chrono::seconds keep, std::time_t now,
                                         std::vector<std::string>& removed);

}  // namespace quellox::server
