// An update server on a free port of 127.0.0.1 with its own data directory.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ServerOptions.h"
#include "UpdateService.h"
#include "UploadStore.h"

namespace quellox::server {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quellox-server-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

class RunningServer {
 public:
  explicit RunningServer(ServerOptions options, ConnectionLimits limits = {})
      : options_(std::move(options)), server_(limits) {
    std::string error;
    uploads_ = options_.Postgres.empty() ? UploadStore::OpenSqlite(options_.DataDir + "/uploads.sqlite3", error)
                                         : UploadStore::OpenPostgresForServing(options_.Postgres);
    if (!uploads_) {
      throw std::runtime_error("cannot open the upload store: " + error);
    }
    uploads_->SetLimits({.UploadsPerHour = options_.UploadsPerHour,
                         .MaxRules = options_.MaxRules,
                         .MaxRuleBytes = options_.MaxRuleBytes,
                         .MaxRulesPerNetwork = options_.MaxRulesPerNetwork});
    RegisterUpdateService(server_, options_, *uploads_);
    if (!options_.AccessLog.empty()) {
      accessLog_ = AccessLog::Open(options_.AccessLog, error);
      server_.SetAccessLog(accessLog_.get());
    }
    port_ = server_.bind_to_any_port("127.0.0.1");
    server_.WidenAcceptQueue();
    options_.Port = port_;
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing to a server that has not started listening yet.
    while (!server_.is_running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~RunningServer() {
    server_.stop();
    listener_.join();
  }
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  int Port() const { return port_; }
  UpdateServer& Server() { return server_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  UploadStore& Uploads() { return *uploads_; }
  // Sends paths as they are written, the way the program's client does.
  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_url_encode(false);
    return client;
  }

 private:
  ServerOptions options_;
  std::unique_ptr<UploadStore> uploads_;
  std::unique_ptr<AccessLog> accessLog_;
  UpdateServer server_;
  int port_ = 0;
  std::thread listener_;
};

// The stored reports, empty when the store cannot be read.
inline std::vector<RuleReport> ListOf(UploadStore& store) { return store.List().value_or(std::vector<RuleReport>{}); }

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// A reply as it came over the wire: what follows the head is in Rest, whatever the
// status (a client library may read a 304 wrongly; caches do not).
struct RawReply {
  int Status = 0;
  httplib::Headers Headers;  // names compared without case
  std::string Rest;
  std::string Header(const std::string& name) const {
    const auto found = Headers.find(name);
    return found == Headers.end() ? std::string() : found->second;
  }
};

// Sends request (its whole text, "Connection: close" included) to 127.0.0.1:port and
// reads until the server closes, 5 s at most.
inline RawReply Exchange(int port, const std::string& request) {
  RawReply reply;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return reply;
  }
  const timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string bytes;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[65536];
    ssize_t n = 0;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  const std::size_t headEnd = bytes.find("\r\n\r\n");
  if (headEnd == std::string::npos || bytes.size() < 12) {
    return reply;
  }
  reply.Status = std::atoi(bytes.substr(9, 3).c_str());
  std::size_t line = bytes.find("\r\n") + 2;
  while (line < headEnd) {
    const std::size_t end = bytes.find("\r\n", line);
    const std::string field = bytes.substr(line, end - line);
    const std::size_t colon = field.find(':');
    if (colon != std::string::npos) {
      const std::size_t value = field.find_first_not_of(' ', colon + 1);
      reply.Headers.emplace(field.substr(0, colon), value == std::string::npos ? "" : field.substr(value));
    }
    line = end + 2;
  }
  reply.Rest = bytes.substr(headEnd + 4);
  return reply;
}

// A GET of target with extra header lines (each ending in CR LF) on a connection of its own.
inline RawReply RawGet(int port, const std::string& target, const std::string& headers = "") {
  return Exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n");
}

// The database a test's data folder holds before anything is published.
inline constexpr const char* kServedDatabase =
    "\xEF\xBB\xBF"
    "160801\r\nad|cls|1*1|x.exe|0|0|0|0\r\n";

}  // namespace quellox::server
