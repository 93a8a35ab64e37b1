// The rules that users upload, kept in SQLite with the time and the sender's address.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace quellox::server {

struct StoredUpload {
  std::string ReceivedUtc;  // 2016-07-06T09:05:05.123Z
  std::string Client;
  std::string RuleInfo;
};

// One upload as a line for a maintainer's terminal: time, client and rule description
// separated by tabs, with backslash, tab, CR, LF and zero bytes in them written as \\, \t, \r, \n, \0.
std::string FormatUploadLine(const StoredUpload& upload);

class UploadStore {
 public:
  // Opens or creates the database; nullptr with error set when it cannot.
  static std::unique_ptr<UploadStore> Open(const std::string& path, std::string& error);

  struct Closer {
    void operator()(sqlite3* db) const;
  };
  using Connection = std::unique_ptr<sqlite3, Closer>;
  explicit UploadStore(Connection db) : db_(std::move(db)) {}

  // Safe from any thread. While another connection holds the database it keeps
  // trying; false only when it stayed busy for longer than busyLimitMs or failed.
  bool Add(std::string_view ruleInfo, std::string_view client, int busyLimitMs = 30000);
  std::vector<StoredUpload> All();

 private:
  Connection db_;
  std::mutex mutex_;
};

}  // namespace quellox::server
