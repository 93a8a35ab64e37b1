// The rules that users upload: each distinct rule line once, with how often and by how
// many clients it was reported, over a SQL connection (SQLite or PostgreSQL).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellox::server {

struct RuleReport {
  std::string RuleInfo;
  std::int64_t Reports = 0;
  std::int64_t Clients = 0;
  std::string FirstSeenUtc;  // 2016-07-06T09:05:05.123Z
  std::string LastSeenUtc;
};

// One stored rule as a line for an operator's terminal: reports, clients, first and last
// seen and the rule, separated by tabs. Every control character, backslash, invalid
// UTF-8 byte and bidirectional override is written as an escape, so that nothing an
// uploader sent can move the cursor, recolour or hide the operator's screen.
std::string FormatUploadLine(const RuleReport& report);

// One statement at a time with text parameters ?1..?n; what a store backend provides.
class SqlConnection {
 public:
  enum class Status { Ok, Busy, Failed };
  using Rows = std::vector<std::vector<std::string>>;
  virtual ~SqlConnection() = default;
  virtual Status Run(const std::string& sql, const std::vector<std::string>& params, Rows* rows = nullptr) = 0;
  virtual std::string LastError() const = 0;
  // The statements that create the tables; run once when the store opens.
  virtual std::vector<std::string> Schema() const = 0;
  // A condition that finds the rule ?1 through the unique index on rules.
  virtual std::string RuleMatch() const = 0;
  // The conflict target of that index.
  virtual std::string RuleConflict() const = 0;
  virtual std::string BeginWrite() const = 0;
  // Whether statements may take long: an operator's listing may, an upload may not.
  virtual void AllowLongStatements(bool allow) = 0;
};

struct UploadLimits {
  int UploadsPerHour = 30;  // per client
  std::int64_t MaxRules = 100000;
};

class UploadStore {
 public:
  // Opens or creates the store; nullptr with error set when it cannot.
  static std::unique_ptr<UploadStore> OpenSqlite(const std::string& path, std::string& error);
  static std::unique_ptr<UploadStore> OpenPostgres(const std::string& connInfo, std::string& error);

  UploadStore(std::unique_ptr<SqlConnection> db, UploadLimits limits) : db_(std::move(db)), limits_(limits) {}

  enum class Outcome { Stored, RateLimited, Full, Busy };
  // Safe from any thread. Busy, without waiting longer than kMaxWait, when the store is
  // locked, slow or unreachable.
  Outcome Add(std::string_view ruleInfo, std::string_view client);
  // Most reported first; nullopt when the store cannot be read.
  std::optional<std::vector<RuleReport>> List();

  void SetLimits(UploadLimits limits);

  static constexpr std::chrono::milliseconds kMaxWait{400};

 private:
  friend std::unique_ptr<UploadStore> OpenStore(std::unique_ptr<SqlConnection>, std::string&);

  std::unique_ptr<SqlConnection> db_;
  UploadLimits limits_;
  std::timed_mutex mutex_;
  unsigned adds_ = 0;
};

// Creates the tables on db; nullptr with error set when that fails.
std::unique_ptr<UploadStore> OpenStore(std::unique_ptr<SqlConnection> db, std::string& error);

// The time now as UTC text that sorts as it runs: 2016-07-06T09:05:05.123Z.
std::string UtcNowText(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace quellox::server
