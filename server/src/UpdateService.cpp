#include "UpdateService.h"

#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BurstLimit.h"
#include "ClientAddress.h"
#include "HttpCaching.h"
#include "Listener.h"
#include "Pages.h"
#include "QueryText.h"
#include "ReplyEncoding.h"
#include "Routes.h"
#include "ServedFiles.h"
#include "online/DatabaseSignature.h"
#include "system/WholeNumber.h"

namespace quellox::server {

namespace {

constexpr const char* kTextType = "text/plain; charset=utf-8";
constexpr const char* kHtmlType = "text/html; charset=utf-8";

// The client sends its dates with "%d".
std::optional<std::int64_t> ParseBuildDate(const std::string& text) { return ParseWholeNumber<std::int32_t>(text); }

class Handlers {
 public:
  Handlers(const ServerOptions& options, UploadStore& uploads)
      : options_(options),
        uploads_(uploads),
        trusted_(options.TrustedProxy.empty() ? std::nullopt : AddressRanges::Parse(options.TrustedProxy)),
        files_(options.DataDir),
        burst_(options.UploadBurst) {}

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
  void PublicData(const httplib::Request& request, httplib::Response& response, bool signature, bool acceptsGzip,
                  std::time_t now) {
    const std::string name = files_.ActiveName() + (signature ? kSignatureSuffix : "");
    ServeFile(name, "public, no-cache", request, response, acceptsGzip, now);
  }

  // A version is never changed under its name: caches keep it for good.
  void Version(const std::string& name, const httplib::Request& request, httplib::Response& response, bool acceptsGzip,
               std::time_t now) {
    ServeFile(name, "public, max-age=31536000, immutable", request, response, acceptsGzip, now);
  }

  // now: the time the reply's Date says.
  void ServeFile(const std::string& name, const char* caching, const httplib::Request& request,
                 httplib::Response& response, bool acceptsGzip, std::time_t now) {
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
    // Quick publishes move a version's time ahead of the clock; a date ahead of the reply's
    // own would make caches reckon its age wrongly. Conditions still compare the file's
    // real time, so a client holding this earlier date is sent the file.
    response.set_header("Last-Modified", served->Modified <= now ? served->LastModified : HttpDate(now));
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
    if (request.ranges.size() == 1 && !IsSatisfiable(request.ranges.front(), served->Bytes.size())) {
      // The library would name the range asked for; a client must be told the length.
      IgnoreRanges(request);
      response.status = 416;
      response.set_header("Content-Range", "bytes */" + std::to_string(served->Bytes.size()));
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
    response.set_header("Cache-Control", "public, max-age=300");
    response.set_content(RootPage(options_), kHtmlType);
  }

  void Author(const httplib::Request& /*request*/, httplib::Response& response) const {
    response.set_header("Cache-Control", "public, max-age=300");
    response.set_content(AuthorPage(), kHtmlType);
  }

 private:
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
  // address it names. nullopt when the proxy names none that can be read: counted as the
  // proxy, every such client would share one quota.
  std::optional<std::string> ClientOf(const httplib::Request& request) {
    if (!trusted_ || !trusted_->Holds(request.remote_addr)) {
      return ClientKey(request.remote_addr).value_or(request.remote_addr);
    }
    const auto forwarded =
        ForwardedClient(request.get_header_value("X-Forwarded-For"), request.get_header_value("X-Real-IP"), *trusted_);
    auto named = forwarded ? ClientKey(*forwarded) : std::nullopt;
    if (!named && !proxyUnreadableSaid_.exchange(true)) {
      std::fprintf(stderr,
                   "quellox-server: the trusted proxy %s sent an upload without a readable X-Real-IP (\"%s\"); such "
                   "uploads are refused: check that the proxy sets it\n",
                   request.remote_addr.c_str(), request.get_header_value("X-Real-IP").substr(0, 64).c_str());
    }
    return named;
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
    const auto named = ClientOf(request);
    if (!named) {
      Fail(response, 400, "the proxy named no client address");
      return;
    }
    const std::string& client = *named;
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
      case UploadStore::Outcome::NetworkFull:
        response.set_header("Retry-After", "86400");
        Fail(response, 429, "your network has sent as many new rules as it may; reports of known rules still count");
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
  // The proxies whose X-Forwarded-For and X-Real-IP name the client.
  std::optional<AddressRanges> trusted_;
  ServedFiles files_;
  BurstLimit burst_;
  std::counting_semaphore<kMaxUploadsInFlight> uploadSlots_{kMaxUploadsInFlight};
  std::mutex clientsMutex_;
  std::set<std::string> clientsUploading_;
  std::atomic<bool> proxyUnreadableSaid_{false};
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
  const auto route = RouteOf(request.path);
  const bool inParts =
      std::ranges::any_of(RouteTable(), [&](const RouteRow& row) { return row.Which == route && row.InParts; });
  if (request.ranges.size() > 1 || !inParts || request.method != "GET") {
    IgnoreRanges(request);
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

}  // namespace

void RegisterUpdateService(UpdateServer& server, const ServerOptions& options, UploadStore& uploads) {
  server.set_pre_routing_handler(RefuseUnwanted);

  const auto handlers = std::make_shared<Handlers>(options, uploads);
  const auto route = [handlers](const httplib::Request& request, httplib::Response& response) {
    // The library would compress every answer again for each request (and the database's
    // under its plain validator): the files carry a gzip form of their own, and nothing
    // else is worth it.
    const bool acceptsGzip = AcceptsGzip(request.get_header_value("Accept-Encoding"));
    const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
    // What a cache reckons the age of a copy from, and the origin must send.
    const std::time_t now = std::time(nullptr);
    response.set_header("Date", HttpDate(now));
    const auto which = RouteOf(request.path);
    if (!which) {
      response.status = 404;
      return;
    }
    switch (*which) {
      case Route::CheckNew:
        handlers->CheckNew(request, response);
        return;
      case Route::LatestDatabase:
      case Route::LatestSignature:
        handlers->PublicData(request, response, *which == Route::LatestSignature, acceptsGzip, now);
        return;
      case Route::Version:
      case Route::VersionSignature:
        handlers->Version(VersionOfPath(request.path), request, response, acceptsGzip, now);
        return;
      case Route::Root:
        handlers->Root(request, response);
        return;
      case Route::Author:
        handlers->Author(request, response);
        return;
      case Route::Health:
        handlers->Health(request, response);
        return;
    }
  };
  for (const RouteRow& row : RouteTable()) {
    std::string pattern = row.Pattern;
    if (row.Exact) {
      // The library takes every path as a pattern.
      for (std::size_t dot = pattern.find('.'); dot != std::string::npos; dot = pattern.find('.', dot + 2)) {
        pattern.insert(dot, "\\");
      }
    }
    server.Get(pattern, route);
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
