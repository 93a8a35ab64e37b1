#include "Publish.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ServedFiles.h"
#include "Signing.h"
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

namespace {

// The number (from 1) of the first empty line of text, a line break at its very end
// making none; 0 when there is none. Lines end at CR LF, a lone LF or a lone CR, as the
// program reads them.
std::size_t FirstEmptyLine(std::string_view text) {
  std::size_t number = 1;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == start) {
      return number;
    }
    if (end == std::string_view::npos) {
      break;
    }
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    ++number;
  }
  return 0;
}

}  // namespace

std::string VersionFileName(std::int64_t date) { return "PublicData-" + std::to_string(date) + ".txt"; }

std::optional<std::int64_t> VersionDateOf(std::string_view name) {
  constexpr std::string_view prefix = "PublicData-";
  constexpr std::string_view suffix = ".txt";
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  std::int64_t date = 0;
  const auto [stop, code] = std::from_chars(digits.data(), digits.data() + digits.size(), date);
  if (digits.empty() || digits.size() > 10 || code != std::errc() || stop != digits.data() + digits.size() ||
      digits.front() == '-' || VersionFileName(date) != name) {
    return std::nullopt;
  }
  return date;
}

namespace {

std::string Why(int error) { return std::strerror(error); }

void SyncDir(const std::string& dataDir) {
  if (const int dir = open(dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

// Writes bytes under name, which must not be there yet, or be there with these bytes: a
// version never changes. Written whole beside it, flushed, then linked to its name, so
// the name never shows a part. notBefore: the file's time is later than this one's.
std::optional<std::string> WriteVersion(const std::string& dataDir, const std::string& name, const std::string& bytes,
                                        const std::string& notBefore, int injected) {
  const std::string target = dataDir + "/" + name;
  if (const auto there = ReadWhole(target)) {
    if (*there == bytes) {
      return std::nullopt;
    }
    return target + " is there already with other content, and a published version never changes";
  }
  std::string temporary = dataDir + "/." + name + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    return "cannot write into " + dataDir + ": " + Why(errno);
  }
  // Read-only: the name must keep what clients and caches already hold.
  bool written = injected == 0 && fchmod(fd, 0444) == 0 && WriteAll(fd, bytes);
  int error = injected != 0 ? injected : errno;
  struct stat old {};
  if (written && !notBefore.empty() && stat(notBefore.c_str(), &old) == 0) {
    // A version within the second of the served one would carry its Last-Modified, and a
    // cache that asks If-Modified-Since would keep the old one.
    struct stat fresh {};
    if (fstat(fd, &fresh) == 0 && fresh.st_mtim.tv_sec <= old.st_mtim.tv_sec) {
      const timespec times[2] = {{0, UTIME_OMIT}, {old.st_mtim.tv_sec + 1, 0}};
      written = futimens(fd, times) == 0;
    }
  }
  if (written && fsync(fd) != 0) {
    written = false;
  }
  if (!written && error == 0) {
    error = errno;
  }
  close(fd);
  if (written && link(temporary.c_str(), target.c_str()) != 0) {
    written = false;
    error = errno;
  }
  unlink(temporary.c_str());
  if (!written) {
    return "cannot write " + target + ": " + Why(error);
  }
  SyncDir(dataDir);
  return std::nullopt;
}

// Points link (a name in dataDir) at target in one rename.
std::optional<std::string> PointLink(const std::string& dataDir, const std::string& link, const std::string& target,
                                     int injected) {
  const std::string path = dataDir + "/" + link;
  if (injected != 0) {
    return "cannot switch " + path + " to " + target + ": " + Why(injected);
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary =
        dataDir + "/." + link + "." + std::to_string(getpid()) + "." + std::to_string(attempt);
    if (symlink(target.c_str(), temporary.c_str()) != 0) {
      if (errno == EEXIST) {
        continue;
      }
      return "cannot switch " + path + " to " + target + ": " + Why(errno);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
      const int error = errno;
      unlink(temporary.c_str());
      return "cannot switch " + path + " to " + target + ": " + Why(error);
    }
    SyncDir(dataDir);
    return std::nullopt;
  }
  return "cannot switch " + path + ": no free temporary name";
}

int Injected(const PublishFault& fault, PublishStep step) { return fault ? fault(step) : 0; }

// The served database's date, when there is one.
std::optional<std::int64_t> ServedDate(const std::string& dataDir) {
  const auto served = ReadWhole(dataDir + "/" + ActiveDatabaseName(dataDir));
  if (!served) {
    return std::nullopt;
  }
  const auto date = DatabaseDateOf(*served);
  return date ? std::optional<std::int64_t>(*date) : std::nullopt;
}

std::optional<std::string> ActivateLocked(const std::string& dataDir, std::int64_t date, const PublishFault& fault) {
  const std::string name = VersionFileName(date);
  const auto bytes = ReadWhole(dataDir + "/" + name);
  if (!bytes) {
    return "no " + dataDir + "/" + name + " to serve: publish it with --stage first";
  }
  const std::string active = ActiveDatabaseName(dataDir);
  // Served already (a switch tried again): only the links after the switch are made again.
  const bool served = active == name;
  if (const auto servedDate = ServedDate(dataDir); !served && servedDate && date <= *servedDate) {
    return "its date " + std::to_string(date) + " is not newer than the served database's " +
           std::to_string(*servedDate) + "; clients would not take it";
  }
  const std::string signature = name + kSignatureSuffix;
  const bool signedNow = access((dataDir + "/" + active + kSignatureSuffix).c_str(), F_OK) == 0;
  const bool signedNext = access((dataDir + "/" + signature).c_str(), F_OK) == 0;
  if (signedNow && !signedNext && !served) {
    return "the served database is signed, and clients that trust the key would refuse " + name +
           ", which is not: stage it with --signing-key";
  }
  if (served) {
    // nothing to switch
  } else if (auto failed = PointLink(dataDir, kPublicDataFile, name, Injected(fault, PublishStep::Switch))) {
    return failed;
  }
  // Served from here on. What follows keeps the folder plain for readers of the old names
  // and for a prune; the server derives the signature from the link above.
  const std::string oldSignature = std::string(kPublicDataFile) + kSignatureSuffix;
  std::optional<std::string> failed;
  if (signedNext) {
    failed = PointLink(dataDir, oldSignature, signature, Injected(fault, PublishStep::LinkSignature));
  } else if (unlink((dataDir + "/" + oldSignature).c_str()) != 0 && errno != ENOENT) {
    failed = "cannot remove " + dataDir + "/" + oldSignature + ": " + Why(errno);
  }
  if (served) {
    return failed ? std::optional<std::string>(name + " is served, but " + *failed) : std::nullopt;
  }
  const std::string line = std::to_string(date) + " " + std::to_string(std::time(nullptr)) + "\n";
  const int history =
      open((dataDir + "/" + kPublishHistoryFile).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  const int injected = Injected(fault, PublishStep::History);
  if (history < 0 || injected != 0 || !WriteAll(history, line)) {
    failed = failed.value_or("cannot note the switch in " + dataDir + "/" + kPublishHistoryFile + ": " +
                             Why(injected != 0 ? injected : errno));
  }
  if (history >= 0) {
    close(history);
  }
  if (failed) {
    return name + " is served, but " + *failed;
  }
  return std::nullopt;
}

}  // namespace

std::string ActiveDatabaseName(const std::string& dataDir) {
  char target[256];
  const std::string link = dataDir + "/" + kPublicDataFile;
  const ssize_t size = readlink(link.c_str(), target, sizeof target);
  if (size > 0 && static_cast<std::size_t>(size) < sizeof target) {
    const std::string name(target, static_cast<std::size_t>(size));
    if (VersionDateOf(name)) {
      return name;
    }
  }
  return kPublicDataFile;
}

std::optional<std::string> PublishDatabase(const std::string& dataDir, const std::string& candidate,
                                           const std::string& signingKey, bool stageOnly, const PublishFault& fault) {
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
  // This program passes over an empty line, but earlier versions take it for a broken
  // rule, say "数据异常!" and quit, every time they start.
  if (const std::size_t empty = FirstEmptyLine(text); empty != 0) {
    return "line " + std::to_string(empty) +
           " is empty, and earlier versions of the program refuse such a database and quit: remove it";
  }
  std::string error;
  const auto lock = PublishLock::Take(dataDir, error);
  if (!lock) {
    return error;
  }
  // Read again under the lock: another publish may have put a newer database in place
  // since this one began.
  const std::string active = ActiveDatabaseName(dataDir);
  const std::string name = VersionFileName(*date);
  // The served version itself again is a publish tried again after a failure past its
  // switch: it finishes that one (the bytes must be the same).
  if (const auto servedDate = ServedDate(dataDir); servedDate && *date <= *servedDate && active != name) {
    return "its date " + std::to_string(*date) + " is not newer than the served database's " +
           std::to_string(*servedDate) + "; clients would not take it";
  }
  if (signingKey.empty() && access((dataDir + "/" + active + kSignatureSuffix).c_str(), F_OK) == 0) {
    return "the served database is signed (" + dataDir + "/" + active + kSignatureSuffix +
           "), and clients that trust the key would refuse an unsigned one: give --signing-key";
  }
  // The signature covers the text as the program reads it (without the mark in front),
  // which is what a client checks and writes.
  std::optional<std::string> signature;
  if (!signingKey.empty()) {
    signature = SignWithKeyFile(signingKey, text, error);
    if (!signature) {
      return error;
    }
  }
  if (auto failed =
          WriteVersion(dataDir, name, *bytes, dataDir + "/" + active, Injected(fault, PublishStep::WriteDatabase))) {
    return failed;
  }
  // A signature already beside it (a stage tried again) is as good as this one.
  if (signature && access((dataDir + "/" + name + kSignatureSuffix).c_str(), F_OK) != 0) {
    if (auto failed = WriteVersion(dataDir, name + kSignatureSuffix, *signature, "",
                                   Injected(fault, PublishStep::WriteSignature))) {
      return failed;
    }
  }
  if (stageOnly) {
    return std::nullopt;
  }
  return ActivateLocked(dataDir, *date, fault);
}

std::optional<std::string> ActivateDatabase(const std::string& dataDir, std::int64_t date, const PublishFault& fault) {
  std::string error;
  const auto lock = PublishLock::Take(dataDir, error);
  if (!lock) {
    return error;
  }
  return ActivateLocked(dataDir, date, fault);
}

std::optional<std::string> PruneVersions(const std::string& dataDir, std::chrono::seconds keep, std::time_t now,
                                         std::vector<std::string>& removed) {
  std::string error;
  const auto lock = PublishLock::Take(dataDir, error);
  if (!lock) {
    return error;
  }
  const auto activeDate = VersionDateOf(ActiveDatabaseName(dataDir));
  if (!activeDate) {
    return std::nullopt;  // nothing was ever published as a version
  }
  // When each date was switched to; a version was replaced at the first switch to a
  // later one.
  std::vector<std::pair<std::int64_t, std::time_t>> switches;
  if (const auto history = ReadWhole(dataDir + "/" + kPublishHistoryFile)) {
    std::istringstream lines(*history);
    std::int64_t date = 0;
    long long when = 0;
    while (lines >> date >> when) {
      switches.emplace_back(date, static_cast<std::time_t>(when));
    }
  }
  struct stat activeInfo {};
  const std::time_t activeSince =
      stat((dataDir + "/" + VersionFileName(*activeDate)).c_str(), &activeInfo) == 0 ? activeInfo.st_mtim.tv_sec : now;
  DIR* dir = opendir(dataDir.c_str());
  if (dir == nullptr) {
    return "cannot read " + dataDir + ": " + Why(errno);
  }
  std::vector<std::int64_t> dates;
  while (const dirent* entry = readdir(dir)) {
    if (const auto date = VersionDateOf(entry->d_name); date && *date < *activeDate) {
      dates.push_back(*date);
    }
  }
  closedir(dir);
  for (const std::int64_t date : dates) {
    std::optional<std::time_t> replaced;
    for (const auto& [switched, when] : switches) {
      if (switched > date && (!replaced || when < *replaced)) {
        replaced = when;
      }
    }
    if (replaced.value_or(activeSince) + keep.count() > now) {
      continue;
    }
    const std::string name = VersionFileName(date);
    for (const std::string& file : {name + kSignatureSuffix, name}) {
      if (unlink((dataDir + "/" + file).c_str()) == 0) {
        removed.push_back(file);
      } else if (errno != ENOENT) {
        return "cannot remove " + dataDir + "/" + file + ": " + Why(errno);
      }
    }
  }
  return std::nullopt;
}

}  // namespace quellox::server
