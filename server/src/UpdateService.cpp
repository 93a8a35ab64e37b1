#include "UpdateService.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "BurstLimit.h"
#include "ClientAddress.h"
#include "Publish.h"
#include "QueryText.h"
#include "online/DatabaseSignature.h"
#include "rules/DatabaseDate.h"

namespace quellox::server {

namespace {

constexpr const char* kTextType = "text/plain; charset=utf-8";
constexpr const char* kHtmlType = "text/html; charset=utf-8";

// The client sends its dates with "%d": an optional minus sign and digits.
std::optional<std::int64_t> ParseBuildDate(const std::string& text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, code] = std::from_chars(text.data(), end, value);
  if (text.empty() || code != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

std::string HttpDate(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return buffer;
}

std::optional<std::time_t> ParseHttpDate(const std::string& text) {
  std::tm utc{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &utc);
  if (end == nullptr || *end != '\0') {
    return std::nullopt;
  }
  return timegm(&utc);
}

// bytes in the gzip format, or empty when zlib fails.
std::string GzipOf(const std::string& bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::string();
  }
  std::string packed(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return done ? packed : std::string();
}

// Whether Accept-Encoding takes gzip: named (or as x-gzip) with a weight above 0.
bool AcceptsGzip(const std::string& accepted) {
  std::size_t start = 0;
  while (start <= accepted.size()) {
    std::size_t end = accepted.find(',', start);
    if (end == std::string::npos) {
      end = accepted.size();
    }
    std::string item = accepted.substr(start, end - start);
    start = end + 1;
    const std::size_t semicolon = item.find(';');
    std::string coding = item.substr(0, semicolon);
    std::erase_if(coding, [](char ch) { return ch == ' ' || ch == '\t'; });
    std::transform(coding.begin(), coding.end(), coding.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (coding != "gzip" && coding != "x-gzip") {
      continue;
    }
    if (semicolon == std::string::npos) {
      return true;
    }
    std::string parameters = item.substr(semicolon + 1);
    std::erase_if(parameters, [](char ch) { return ch == ' ' || ch == '\t'; });
    if (!parameters.starts_with("q=") && !parameters.starts_with("Q=")) {
      return true;
    }
    return std::strtod(parameters.c_str() + 2, nullptr) > 0;
  }
  return false;
}

// The served database, read once per version of the file rather than once per request.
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

class DatabaseCache {
 public:
  explicit DatabaseCache(std::string path) : path_(std::move(path)) {}

  // nullptr when the file cannot be read.
  std::shared_ptr<const ServedFile> Current() {
    struct stat info {};
    if (stat(path_.c_str(), &info) != 0) {
      return nullptr;
    }
    const std::int64_t modifiedNs = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    const std::lock_guard lock(mutex_);
    if (current_ && current_->Inode == info.st_ino && current_->Size == info.st_size &&
        current_->ModifiedNs == modifiedNs) {
      return current_;
    }
    std::ifstream file(path_, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (!file || file.bad()) {
      return nullptr;
    }
    auto served = std::make_shared<ServedFile>();
    served->Bytes = std::move(bytes).str();
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char ch : served->Bytes) {
      hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    }
    char tag[48];
    std::snprintf(tag, sizeof tag, "\"%016llx-%zx\"", static_cast<unsigned long long>(hash), served->Bytes.size());
    served->ETag = tag;
    served->Gzip = GzipOf(served->Bytes);
    if (!served->Gzip.empty() && served->Gzip.size() < served->Bytes.size()) {
      served->GzipETag = served->ETag.substr(0, served->ETag.size() - 1) + "-gzip\"";
    } else {
      served->Gzip.clear();
    }
    served->Modified = info.st_mtim.tv_sec;
    served->LastModified = HttpDate(served->Modified);
    served->Date = DatabaseDateOf(served->Bytes);
    served->Inode = info.st_ino;
    served->Size = info.st_size;
    served->ModifiedNs = modifiedNs;
    current_ = std::move(served);
    return current_;
  }

 private:
  std::string path_;
  std::mutex mutex_;
  std::shared_ptr<const ServedFile> current_;
};

// The files of the data folder that are served, each read once per version on disk.
class ServedFiles {
 public:
  explicit ServedFiles(std::string dataDir) : dataDir_(std::move(dataDir)) {}

  // name is a plain file name of the folder; nullptr when it cannot be read.
  std::shared_ptr<const ServedFile> Get(const std::string& name) {
    std::shared_ptr<DatabaseCache> cache;
    {
      const std::lock_guard lock(mutex_);
      auto found = caches_.find(name);
      if (found == caches_.end()) {
        // Names come from requests: only files that are there get a place, and few.
        if (access((dataDir_ + "/" + name).c_str(), F_OK) != 0) {
          return nullptr;
        }
        if (caches_.size() >= kMaxFiles) {
          caches_.clear();
        }
        found = caches_.emplace(name, std::make_shared<DatabaseCache>(dataDir_ + "/" + name)).first;
      }
      cache = found->second;
    }
    return cache->Current();
  }

  // The database /PublicData.txt stands for now.
  std::string ActiveName() const { return ActiveDatabaseName(dataDir_); }

 private:
  static constexpr std::size_t kMaxFiles = 16;
  std::string dataDir_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<DatabaseCache>> caches_;
};

// The file a request's path names when it is a version ("/PublicData-170101.txt") or
// its signature; empty for any other path.
std::string VersionOfPath(const std::string& path) {
  if (!path.starts_with("/")) {
    return std::string();
  }
  const std::string name = path.substr(1);
  const std::string database =
      name.ends_with(kSignatureSuffix) ? name.substr(0, name.size() - std::strlen(kSignatureSuffix)) : name;
  return VersionDateOf(database) ? name : std::string();
}

// Whether a Range may apply to this version: without If-Range always; with it only when
// it names this version, by its entity tag compared strongly or by its exact date, so
// that a resumed download never joins a part of another version to what it holds.
bool IfRangeHolds(const httplib::Request& request, const ServedFile& served) {
  if (!request.has_header("If-Range")) {
    return true;
  }
  const std::string validator = request.get_header_value("If-Range");
  if (validator.starts_with("\"") || validator.starts_with("W/")) {
    return validator == served.ETag;
  }
  return !served.LastModified.empty() && validator == served.LastModified;
}

// Serves request whole, as if it had no Range. The library hands the request over
// const, but it is its own non-const object.
void IgnoreRanges(const httplib::Request& request) {
  auto& ours = const_cast<httplib::Request&>(request);
  ours.ranges.clear();
  ours.headers.erase("Range");
}

// Whether a conditional GET already holds this version.
bool IsNotModified(const httplib::Request& request, const ServedFile& served, const std::string& etag) {
  if (request.has_header("If-None-Match")) {
    const std::string tags = request.get_header_value("If-None-Match");
    return tags == "*" || tags.find(etag) != std::string::npos;
  }
  if (request.has_header("If-Modified-Since")) {
    const auto since = ParseHttpDate(request.get_header_value("If-Modified-Since"));
    return since && served.Modified <= *since;
  }
  return false;
}

std::string EscapeHtml(const std::string& text) {
  std::string escaped;
  for (const char ch : text) {
    switch (ch) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += ch;
    }
  }
  return escaped;
}

// A reply of fields in the order given; nullopt when a value holds a separator or any
// of the reply's "key=" markers, which a client that takes the first marker it finds
// would read as that field.
std::optional<std::string> ReplyFields(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string reply;
  for (const auto& [key, value] : fields) {
    if (value.find_first_of(";\r\n") != std::string::npos) {
      return std::nullopt;
    }
    for (const auto& other : fields) {
      if (value.find(other.first + "=") != std::string::npos) {
        return std::nullopt;
      }
    }
    reply += key + "=" + value + ";";
  }
  return reply;
}

class Handlers {
 public:
  Handlers(const ServerOptions& options, UploadStore& uploads)
      : options_(options), uploads_(uploads), files_(options.DataDir), burst_(options.UploadBurst) {}

  void CheckNew(const httplib::Request& request, httplib::Response& response) {
    // Answers depend on the served database and the settings; a cache must ask again.
    // Read here rather than by the library, which keeps "+" instead of a space.
    const Query query = ParseQuery(request.target);
    const std::string act = Field(query, "act");
    if (act != "chklib") {
      response.set_header("Cache-Control", "no-store");
    }
    if (act == "chknew") {
      SoftwareCheck(query, response);
    } else if (act == "chklib") {
      DatabaseCheck(query, response);
    } else if (act == "uploadrule") {
      // A HEAD is answered as a GET would be, and link checkers and prefetchers send
      // them: none of them may count as a report.
      if (request.method != "GET") {
        response.set_header("Allow", "GET");
        Fail(response, 405, "uploads are sent with GET");
        return;
      }
      Upload(request, query, response);
    } else {
      Fail(response, 400, "unknown act");
    }
  }

  // The served database and its signature under their old names: the pair the link
  // names now, which a cache must ask for again each time.
  void PublicData(const httplib::Request& request, httplib::Response& response, bool signature, bool acceptsGzip) {
    const std::string name = files_.ActiveName() + (signature ? kSignatureSuffix : "");
    ServeFile(name, "public, no-cache", request, response, acceptsGzip);
  }

  // A version is never changed under its name: caches keep it for good.
  void Version(const std::string& name, const httplib::Request& request, httplib::Response& response,
               bool acceptsGzip) {
    ServeFile(name, "public, max-age=31536000, immutable", request, response, acceptsGzip);
  }

  void ServeFile(const std::string& name, const char* caching, const httplib::Request& request,
                 httplib::Response& response, bool acceptsGzip) {
    const auto served = files_.Get(name);
    if (!served) {
      Fail(response, 404, name.ends_with(kSignatureSuffix) ? "no signature" : "no database");
      return;
    }
    if (!IfRangeHolds(request, *served)) {
      IgnoreRanges(request);
    }
    // Parts are of the identity form only: a gzip stream cut anywhere is no use, and
    // its length says nothing of the file's.
    const bool gzip = acceptsGzip && !served->Gzip.empty() && request.ranges.empty();
    const std::string& bytes = gzip ? served->Gzip : served->Bytes;
    const std::string& etag = gzip ? served->GzipETag : served->ETag;
    response.set_header("Cache-Control", caching);
    response.set_header("Accept-Ranges", "bytes");
    response.set_header("Vary", "Accept-Encoding");
    response.set_header("ETag", etag);
    response.set_header("Last-Modified", served->LastModified);
    if (gzip) {
      response.set_header("Content-Encoding", "gzip");
    }
    if (IsNotModified(request, *served, etag)) {
      response.status = 304;
      // The library would announce an empty body, and a cache that refreshes its copy
      // with this answer's fields then serves that: the length is the 200's.
      response.set_header("Content-Length", std::to_string(bytes.size()));
      return;
    }
    response.set_content(bytes, kTextType);
  }

  // For a load balancer or a monitor: the store answers, the database is served and the
  // signature beside it is the served version's own.
  void Health(const httplib::Request& /*request*/, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    std::string report;
    bool healthy = true;
    const auto note = [&](const char* part, bool ok, const std::string& detail) {
      report += std::string(part) + " " + (ok ? "ok" : "FAILED") + (detail.empty() ? "" : " " + detail) + "\n";
      healthy = healthy && ok;
    };
    note("store", uploads_.Reachable(), "");
    const std::string active = files_.ActiveName();
    const auto served = files_.Get(active);
    note("database", served && served->Date,
         active + (served && served->Date ? " " + std::to_string(*served->Date) : ""));
    // PublicData.txt.sig for old links names the served version's signature, or none is served.
    const std::string legacy = options_.DataDir + "/" + kPublicDataFile + kSignatureSuffix;
    const std::string own = options_.DataDir + "/" + active + kSignatureSuffix;
    struct stat legacyInfo {};
    struct stat ownInfo {};
    // A link left pointing at nothing counts as a signature that is missing.
    const bool legacyThere = lstat(legacy.c_str(), &legacyInfo) == 0;
    const bool ownSigned = stat(own.c_str(), &ownInfo) == 0;
    const bool sameFile = legacyThere && ownSigned && stat(legacy.c_str(), &legacyInfo) == 0 &&
                          legacyInfo.st_ino == ownInfo.st_ino && legacyInfo.st_dev == ownInfo.st_dev;
    note("signature", legacyThere == ownSigned && (!legacyThere || sameFile), ownSigned ? "signed" : "unsigned");
    response.status = healthy ? 200 : 503;
    response.set_content(report, kTextType);
  }

  void Root(const httplib::Request& /*request*/, httplib::Response& response) const {
    std::string page = PageStart("Quellox") + "<h1>Quellox</h1><p>关闭烦人的弹窗广告, 还你一个干净的桌面。</p>\n";
    if (!options_.Downpage.empty()) {
      page += "<p><a href=\"" + EscapeHtml(options_.Downpage) + "\">下载 " + EscapeHtml(options_.LatestVersion) +
              "</a></p>\n";
    }
    page += "<p><a href=\"author\">作者</a></p>\n</body></html>\n";
    response.set_header("Cache-Control", "public, max-age=300");
    response.set_content(page, kHtmlType);
  }

  void Author(const httplib::Request& /*request*/, httplib::Response& response) const {
    response.set_header("Cache-Control", "public, max-age=300");
    response.set_content(PageStart("Quellox 团队") +
                             "<h1>Quellox 团队</h1>\n"
                             "<p>Quellox 由 Quellox 团队开发和维护, 永久免费。</p>\n"
                             "<p>弹窗规则由网友上报, 经维护者审核后收入公共数据库。</p>\n"
                             "<p><a href=\"./\">返回首页</a></p>\n</body></html>\n",
                         kHtmlType);
  }

 private:
  static std::string PageStart(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head>\n<body>";
  }

  static void Fail(httplib::Response& response, int status, const std::string& why) {
    response.status = status;
    response.set_content(why + "\n", kTextType);
  }

  using Query = std::map<std::string, std::string>;

  static std::string Field(const Query& query, const std::string& key) {
    const auto found = query.find(key);
    return found == query.end() ? std::string() : found->second;
  }

  static std::optional<std::int64_t> BuildDateOf(const Query& query, httplib::Response& response) {
    auto date = ParseBuildDate(Field(query, "builddate"));
    if (!date) {
      Fail(response, 400, "builddate must be a whole number");
    }
    return date;
  }

  static void Reply(httplib::Response& response, const std::vector<std::pair<std::string, std::string>>& fields) {
    const auto reply = ReplyFields(fields);
    if (!reply) {
      Fail(response, 500, "a reply text holds a field marker");
      return;
    }
    response.set_content(*reply, kTextType);
  }

  void SoftwareCheck(const Query& query, httplib::Response& response) const {
    const auto date = BuildDateOf(query, response);
    if (!date) {
      return;
    }
    if (options_.LatestBuildDate > *date) {
      // Fixed fields first: free text comes last, so it cannot stand in for them.
      Reply(response, {{"shouldupdate", "1"},
                       {"downpage", options_.Downpage},
                       {"version", options_.LatestVersion},
                       {"whatsnew", options_.Whatsnew}});
    } else {
      Reply(response, {{"shouldupdate", "0"}});
    }
  }

  void DatabaseCheck(const Query& query, httplib::Response& response) {
    const auto date = BuildDateOf(query, response);
    if (!date) {
      return;
    }
    // The link is read once: the date and the name below are of one version.
    const std::string active = files_.ActiveName();
    const auto served = files_.Get(active);
    if (!served || !served->Date) {
      Fail(response, 503, "no usable database");
      return;
    }
    // The answer changes with each publish; a cache may keep it only to ask again.
    response.set_header("Cache-Control", "no-cache");
    if (*served->Date > *date) {
      Reply(response, {{"shouldupdate", "1"}, {"addatabase", BaseUrlOf(options_, options_.Port) + active}});
    } else {
      Reply(response, {{"shouldupdate", "0"}});
    }
  }

  // The uploader's key (ClientKey): the peer's, or behind the trusted proxy that of the
  // address it names.
  std::string ClientOf(const httplib::Request& request) const {
    if (!options_.TrustedProxy.empty() && IsSameAddress(request.remote_addr, options_.TrustedProxy) &&
        request.has_header("X-Real-IP")) {
      if (auto named = ClientKey(request.get_header_value("X-Real-IP"))) {
        return *named;
      }
    }
    return ClientKey(request.remote_addr).value_or(request.remote_addr);
  }

  // One upload per client at a time: a client with many connections would otherwise
  // take every upload slot, and others' reports would be answered 503.
  bool EnterUpload(const std::string& client) {
    const std::lock_guard lock(clientsMutex_);
    return clientsUploading_.insert(client).second;
  }
  void LeaveUpload(const std::string& client) {
    const std::lock_guard lock(clientsMutex_);
    clientsUploading_.erase(client);
  }

  void Upload(const httplib::Request& request, const Query& query, httplib::Response& response) {
    const std::string ruleInfo = Field(query, "ruleinfo");
    if (ruleInfo.empty()) {
      Fail(response, 400, "ruleinfo is empty");
      return;
    }
    if (ruleInfo.size() > kMaxRuleInfoBytes) {
      Fail(response, 413, "ruleinfo is too long");
      return;
    }
    const std::string client = ClientOf(request);
    if (!burst_.Allow(client, BurstLimit::Clock::now())) {
      response.set_header("Retry-After", "1");
      Fail(response, 429, "too many uploads at once, try again later");
      return;
    }
    if (!EnterUpload(client)) {
      response.set_header("Retry-After", "5");
      Fail(response, 503, "busy, try again later");
      return;
    }
    struct ClientDone {
      Handlers& handlers;
      const std::string& client;
      ~ClientDone() { handlers.LeaveUpload(client); }
    };
    const ClientDone clientDone{*this, client};
    // A moment's wait for a slot: a store that is slow for an instant (a checkpoint)
    // must not turn reports away, one that stays slow still answers 503 soon.
    if (!uploadSlots_.try_acquire_for(UploadStore::kMaxWait)) {
      response.set_header("Retry-After", "5");
      Fail(response, 503, "busy, try again later");
      return;
    }
    struct SlotDone {
      std::counting_semaphore<kMaxUploadsInFlight>& slots;
      ~SlotDone() { slots.release(); }
    };
    const SlotDone slotDone{uploadSlots_};
    switch (uploads_.Add(ruleInfo, client)) {
      case UploadStore::Outcome::Stored:
        response.set_content("已收到", kTextType);
        return;
      case UploadStore::Outcome::RateLimited:
        response.set_header("Retry-After", "3600");
        Fail(response, 429, "too many uploads, try again later");
        return;
      case UploadStore::Outcome::Full:
        Fail(response, 507, "no room for more rules");
        return;
      case UploadStore::Outcome::Invalid:
        Fail(response, 400, "ruleinfo is not UTF-8 text");
        return;
      case UploadStore::Outcome::Busy:
        response.set_header("Retry-After", "5");
        Fail(response, 503, "busy, try again later");
        return;
    }
  }

  const ServerOptions& options_;
  UploadStore& uploads_;
  ServedFiles files_;
  BurstLimit burst_;
  std::counting_semaphore<kMaxUploadsInFlight> uploadSlots_{kMaxUploadsInFlight};
  std::mutex clientsMutex_;
  std::set<std::string> clientsUploading_;
};

// Requests that no route takes are refused before anything more is read.
httplib::Server::HandlerResponse RefuseUnwanted(const httplib::Request& request, httplib::Response& response) {
  const bool hasBody = request.has_header("Transfer-Encoding") ||
                       (request.has_header("Content-Length") && request.get_header_value("Content-Length") != "0");
  if (hasBody) {
    // The body stays unread, so the connection cannot carry another request.
    response.status = 413;
    response.set_header("Connection", "close");
    response.set_content("no request body is accepted\n", kTextType);
    return httplib::Server::HandlerResponse::Handled;
  }
  // Only the database is served in parts, and of one range at most: each range would
  // be a copy of the body, so a request of many is served whole, as a server may answer
  // any range request.
  const bool database = request.path == "/PublicData.txt" ||
                        (!request.path.ends_with(kSignatureSuffix) && !VersionOfPath(request.path).empty());
  if (request.ranges.size() > 1 || !database || request.method != "GET") {
    IgnoreRanges(request);
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

}  // namespace

bool WidenAcceptQueue(int port) {
  // The library keeps its socket to itself; find it among ours. listen() again on a
  // listening socket only sets its queue length.
  for (int fd = 0; fd < 4096; ++fd) {
    int listening = 0;
    socklen_t size = sizeof listening;
    sockaddr_storage address{};
    socklen_t addressSize = sizeof address;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressSize) != 0) {
      continue;
    }
    const int boundPort = address.ss_family == AF_INET
                              ? ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port)
                              : ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    if (boundPort == port) {
      return listen(fd, kAcceptQueue) == 0;
    }
  }
  return false;
}

void RegisterUpdateService(httplib::Server& server, const ServerOptions& options, UploadStore& uploads) {
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  // Headers and body go out in separate writes; without this the body waits for the
  // peer's delayed acknowledgement of the headers (some 40 ms).
  server.set_tcp_nodelay(true);
  server.set_read_timeout(2, 0);
  server.set_write_timeout(5, 0);
  server.set_keep_alive_timeout(1);
  server.set_keep_alive_max_count(50);
  server.set_payload_max_length(0);
  server.set_pre_routing_handler(RefuseUnwanted);

  const auto handlers = std::make_shared<Handlers>(options, uploads);
  static const std::string signaturePath = std::string("/") + kPublicDataFile + kSignatureSuffix;
  const auto route = [handlers](const httplib::Request& request, httplib::Response& response) {
    // The library would compress every answer again for each request (and the database's
    // under its plain validator): the files carry a gzip form of their own, and nothing
    // else is worth it.
    const bool acceptsGzip = AcceptsGzip(request.get_header_value("Accept-Encoding"));
    const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
    // What a cache reckons the age of a copy from, and the origin must send.
    response.set_header("Date", HttpDate(std::time(nullptr)));
    if (request.path == "/checknew.php") {
      handlers->CheckNew(request, response);
    } else if (request.path == "/PublicData.txt" || request.path == signaturePath) {
      handlers->PublicData(request, response, request.path == signaturePath, acceptsGzip);
    } else if (const std::string version = VersionOfPath(request.path); !version.empty()) {
      handlers->Version(version, request, response, acceptsGzip);
    } else if (request.path == "/") {
      handlers->Root(request, response);
    } else if (request.path == "/author") {
      handlers->Author(request, response);
    } else if (request.path == "/healthz") {
      handlers->Health(request, response);
    } else {
      response.status = 404;
    }
  };
  for (const char* path : {"/checknew.php", "/PublicData.txt", signaturePath.c_str(), "/", "/author", "/healthz",
                           R"(/PublicData-\d{1,10}\.txt(\.sig)?)"}) {
    server.Get(path, route);
  }
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([route](const httplib::Request& request, httplib::Response& response) {
        if (response.status == 416 && request.ranges.empty() && request.has_header("Range") &&
            (request.method == "GET" || request.method == "HEAD")) {
          // A Range that the library could not read (another unit than bytes, or ill-formed)
          // is ignored, as a server must ignore a unit it does not know: the answer is the
          // whole one.
          IgnoreRanges(request);
          response = httplib::Response();
          route(request, response);
          // The request was not read to its end; nothing more is taken from this connection.
          response.set_header("Connection", "close");
          if (response.status == -1) {
            response.status = 200;
          }
          return httplib::Server::HandlerResponse::Handled;
        }
        if (response.status != 416) {
          // An error answer is never sent in parts.
          IgnoreRanges(request);
        }
        return httplib::Server::HandlerResponse::Unhandled;
      }));
}

}  // namespace quellox::server
