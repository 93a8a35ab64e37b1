#include "Publish.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "UpdateService.h"
#include "online/HttpText.h"
#include "online/RuleDatabase.h"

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

// The date on the first line of a database text that passed the check.
long long DateOf(const std::string& text) {
  std::string_view body = text;
  while (body.starts_with("\xEF\xBB\xBF")) {
    body.remove_prefix(3);
  }
  return std::atoll(std::string(body.substr(0, body.find_first_of("\r\n"))).c_str());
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

std::optional<std::string> PublishDatabase(const std::string& dataDir, const std::string& candidate) {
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
  if (!IsValidPublicDatabase(text)) {
    return "not a rule database the program accepts: the first line must be its date (digits only) and every "
           "further line a well-formed rule line";
  }
  const std::string target = dataDir + "/" + kPublicDataFile;
  if (const auto served = ReadWhole(target)) {
    CandidateTransport servedTransport(*served);
    const std::string servedText = HttpGetWholeText(servedTransport, "served", 0);
    if (IsValidPublicDatabase(servedText) && DateOf(text) <= DateOf(servedText)) {
      return "its date " + std::to_string(DateOf(text)) + " is not newer than the served database's " +
             std::to_string(DateOf(servedText)) + "; clients would not take it";
    }
  }
  // Written whole beside the served file, then renamed over it: a request sees the old
  // file or the new one, never a part.
  std::string temporary = dataDir + "/.PublicData.txt.XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    return "cannot write into " + dataDir + ": " + std::strerror(errno);
  }
  const bool written = fchmod(fd, 0644) == 0 && WriteAll(fd, *bytes) && fsync(fd) == 0;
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

}  // namespace quellox::server
