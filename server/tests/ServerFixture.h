// An update server on a free port of 127.0.0.1 with its own data directory.
#pragma once

#include <httplib.h>
#include <stdlib.h>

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
  explicit RunningServer(ServerOptions options) : options_(std::move(options)) {
    std::string error;
    uploads_ = options_.Postgres.empty() ? UploadStore::OpenSqlite(options_.DataDir + "/uploads.sqlite3", error)
                                         : UploadStore::OpenPostgres(options_.Postgres, error);
    if (!uploads_) {
      throw std::runtime_error("cannot open the upload store: " + error);
    }
    uploads_->SetLimits({options_.UploadsPerHour, options_.MaxRules, options_.MaxRuleBytes});
    RegisterUpdateService(server_, options_, *uploads_);
    port_ = server_.bind_to_any_port("127.0.0.1");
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
  httplib::Server server_;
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

// The database a test's data folder holds before anything is published.
inline constexpr const char* kServedDatabase =
    "\xEF\xBB\xBF"
    "160801\r\nad|cls|1*1|x.exe|0|0|0|0\r\n";

}  // namespace quellox::server
