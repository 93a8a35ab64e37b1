// The rules that users upload: each distinct rule line once, with how often and by how
// many clients it was reported, over a SQL connection (SQLite or PostgreSQL).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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

// Whether text may be stored as a rule: well-formed UTF-8 without a zero byte. Both
// stores get only such text, so that they keep the same rules (PostgreSQL refuses the
// one and cuts the other).
bool IsStorableUpload(std::string_view text);

// One statement at a time with text parameters ?1..?n; what a store backend provides.
class SqlConnection {
 public:
  enum class Status { Ok, Busy, Failed };
  using Rows = std::vector<std::vector<std::string>>;
  virtual ~SqlConnection() = default;
  virtual Status Run(const std::string& sql, const std::vector<std::string>& params, Rows* rows = nullptr) = 0;
  virtual std::string LastError() const = 0;
  // Creates the tables, or brings an earlier version's up to date; run once when the
  // store opens for serving, never for a listing.
  virtual Status SetUp() = 0;
  // A condition that finds the rule ?1 through the unique index on rules.
  virtual std::string RuleMatch() const = 0;
  // The conflict target of that index.
  virtual std::string RuleConflict() const = 0;
  virtual std::string BeginWrite() const = 0;
  // What a read of the totals ends with so that instances sharing the store add new
  // rules one after another: without it two could each take the last place.
  virtual std::string LockedRead() const { return ""; }
  // Whether statements may take long: an operator's listing may, an upload may not.
  virtual void AllowLongStatements(bool allow) = 0;
};

struct UploadLimits {
  int UploadsPerHour = 30;  // per client, refused uploads included
  std::int64_t MaxRules = 100000;
  // Bytes of rule text kept at most. On disk a rule takes several times its text (the
  // unique index keeps a copy, pages are part empty), so this bounds the file as well.
  std::int64_t MaxRuleBytes = 32 * 1024 * 1024;
  // New rules that one network (NetworkKey) may have first reported and the store holds:
  // one subscriber's many addresses cannot fill the store for everyone. Its reports of
  // rules the store holds still count.
  std::int64_t MaxRulesPerNetwork = 1000;
  // Clients kept per rule; more reports are counted, their clients no longer listed.
  std::int64_t MaxClientsPerRule = 1000;
  // Clients whose hour is counted at once; a new client beyond that, once ended hours
  // are gone, is answered Busy.
  std::int64_t MaxClientWindows = 100000;
};

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The SQLite connection of a store file; nullptr with error set when it cannot be
// opened. readOnly: never writes to the file, nor creates it.
std::unique_ptr<SqlConnection> OpenSqliteConnection(const std::string& path, bool readOnly, std::string& error);

class UploadStore {
 public:
  // Opens or creates the store; nullptr with error set when it cannot. clock gives the
  // time the hourly windows and the first and last seen times are taken from.
  static std::unique_ptr<UploadStore> OpenSqlite(const std::string& path, std::string& error,
                                                 WallClock clock = std::chrono::system_clock::now);
  static std::unique_ptr<UploadStore> OpenPostgres(const std::string& connInfo, std::string& error,
                                                   WallClock clock = std::chrono::system_clock::now);
  // For serving: a store that need not be reachable yet. Until the database server
  // answers and the tables are set up (tried again at most every kSetUpRetry), uploads
  // are answered Busy and the rest of the server goes on.
  static std::unique_ptr<UploadStore> OpenPostgresForServing(const std::string& connInfo,
                                                             WallClock clock = std::chrono::system_clock::now);
  // An existing store for List only, opened so that nothing is written: a listing works
  // on a read-only file and cannot get in the way of a server that starts meanwhile.
  static std::unique_ptr<UploadStore> OpenSqliteForListing(const std::string& path, std::string& error);
  static std::unique_ptr<UploadStore> OpenPostgresForListing(const std::string& connInfo, std::string& error);

  UploadStore(std::unique_ptr<SqlConnection> db, UploadLimits limits, WallClock clock = std::chrono::system_clock::now)
      : db_(std::move(db)), limits_(limits), clock_(std::move(clock)) {}

  enum class Outcome { Stored, RateLimited, Full, NetworkFull, Busy, Invalid };
  // Safe from any thread. Busy, without waiting longer than kMaxWait, when the store is
  // locked, slow or unreachable; Invalid for a rule that IsStorableUpload refuses.
  // A full store still counts reports of the rules it holds; a new rule it refuses
  // counts against the client's hour like any upload, so that refusals are no free
  // way to make the store work. NetworkFull: the client's network holds its share of
  // new rules.
  Outcome Add(std::string_view ruleInfo, std::string_view client);
  // Most reported first; nullopt when the store cannot be read, with why in error.
  std::optional<std::vector<RuleReport>> List(std::string* error = nullptr);

  void SetLimits(UploadLimits limits);

  // Said once when a new rule brings the store to 90 % of a cap (rules or bytes), so an
  // operator can prune or raise it before new rules are refused; standard error unless
  // set.
  void SetAlert(std::function<void(const std::string&)> alert);

  // Removes the rules last reported longer than age ago (their clients go with them) and
  // the hourly counts that have ended; the number of rules removed, or nullopt when the
  // store cannot be written.
  std::optional<std::int64_t> PruneOlderThan(std::chrono::seconds age);

  // Whether the store answers a query within kMaxWait.
  bool Reachable();

  static constexpr std::chrono::milliseconds kMaxWait{400};
  static constexpr std::chrono::seconds kSetUpRetry{2};

 private:
  std::unique_ptr<SqlConnection> db_;
  UploadLimits limits_;
  WallClock clock_;
  std::timed_mutex mutex_;
  unsigned adds_ = 0;
  // Whether the tables are set up; a store opened before its database answered sets
  // them up on first use. Under mutex_.
  bool ready_ = true;
  std::chrono::steady_clock::time_point nextSetUp_{};
  bool Ready();
  std::function<void(const std::string&)> alert_;
};

// Sets up the tables on db; nullptr with error set when that fails.
std::unique_ptr<UploadStore> OpenStore(std::unique_ptr<SqlConnection> db, std::string& error,
                                       WallClock clock = std::chrono::system_clock::now);

// The time now as UTC text that sorts as it runs: 2016-07-06T09:05:05.123Z.
std::string UtcNowText(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace quellox::server
