// The embedded upload store: one SQLite file beside PublicData.txt.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>

#include "UploadStore.h"

namespace quellox::server {

namespace {

class SqliteConnection final : public SqlConnection {
 public:
  SqliteConnection(sqlite3* db, std::string path, bool readOnly)
      : db_(db), path_(std::move(path)), readOnly_(readOnly) {}
  ~SqliteConnection() override { sqlite3_close(db_); }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  Status Run(const std::string& sql, const std::vector<std::string>& params, Rows* rows) override {
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    if (code != SQLITE_OK) {
      return StatusOf(code);
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
      sqlite3_bind_text(raw, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                        SQLITE_STATIC);
    }
    while ((code = sqlite3_step(raw)) == SQLITE_ROW) {
      if (rows == nullptr) {
        continue;
      }
      auto& row = rows->emplace_back();
      for (int column = 0; column < sqlite3_column_count(raw); ++column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, column));
        row.emplace_back(text == nullptr ? "" : std::string(text, sqlite3_column_bytes(raw, column)));
      }
    }
    return code == SQLITE_DONE ? Status::Ok : StatusOf(code);
  }

  std::string LastError() const override {
    std::string error = sqlite3_errmsg(db_);
    // SQLite says only that it cannot open or write the file: a reader of a store in WAL mode needs
    // a file of its own beside it when the server is not running.
    const std::size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash == 0 ? 1 : slash);
    const int code = sqlite3_errcode(db_) & 0xFF;
    if (readOnly_ && (code == SQLITE_CANTOPEN || code == SQLITE_READONLY) && access(folder.c_str(), W_OK) != 0) {
      error += ": the folder " + folder +
               " cannot be written by this user, and reading a stopped store takes a file "
               "beside it (" +
               path_ + "-shm); list as the server's user, or while the server runs";
    }
    return error;
  }

  Status SetUp() override {
    if (const Status status = Run("PRAGMA journal_mode=WAL", {}, nullptr); status != Status::Ok) {
      return status;
    }
    // A commit waits for the disk only at checkpoints: a power cut may lose the last
    // reports, never the file, and a report costs no flush of its own.
    if (const Status status = Run("PRAGMA synchronous=NORMAL", {}, nullptr); status != Status::Ok) {
      return status;
    }
    Rows earlier;
    if (const Status status =
            Run("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'uploads'", {}, &earlier);
        status != Status::Ok) {
      return status;
    }
    Rows rulesTable;
    if (const Status status =
            Run("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'rules'", {}, &rulesTable);
        status != Status::Ok) {
      return status;
    }
    Rows networkColumn;
    if (const Status status =
            Run("SELECT 1 FROM pragma_table_info('rules') WHERE name = 'network'", {}, &networkColumn);
        status != Status::Ok) {
      return status;
    }
    std::vector<std::string> statements = {"BEGIN IMMEDIATE"};
    if (!rulesTable.empty() && rulesTable[0][0].find("AUTOINCREMENT") == std::string::npos) {
      // Earlier versions let SQLite hand a deleted rule's id to the next new rule, which
      // then counted the deleted one's clients as its own. DROP fires no trigger, so the
      // totals stay; the triggers are made again below.
      statements.insert(statements.end(),
                        {"CREATE TABLE rules_renumbered (id INTEGER PRIMARY KEY AUTOINCREMENT, ruleinfo TEXT NOT NULL "
                         "UNIQUE, reports INTEGER NOT NULL, first_seen TEXT NOT NULL, last_seen TEXT NOT NULL)",
                         "INSERT INTO rules_renumbered (id, ruleinfo, reports, first_seen, last_seen) "
                         "SELECT id, ruleinfo, reports, first_seen, last_seen FROM rules",
                         "DROP TABLE rules", "ALTER TABLE rules_renumbered RENAME TO rules"});
    }
    statements.insert(
        statements.end(),
        {
            "CREATE TABLE IF NOT EXISTS rules (id INTEGER PRIMARY KEY AUTOINCREMENT, ruleinfo TEXT NOT NULL UNIQUE, "
            "reports INTEGER NOT NULL, first_seen TEXT NOT NULL, last_seen TEXT NOT NULL, network TEXT)",
            "CREATE TABLE IF NOT EXISTS rule_clients (rule_id INTEGER NOT NULL, client TEXT NOT NULL, "
            "PRIMARY KEY (rule_id, client))",
            "CREATE TABLE IF NOT EXISTS upload_clients (client TEXT PRIMARY KEY, window_start TEXT NOT NULL, "
            "uploads INTEGER NOT NULL)",
            // How many rules and bytes of rule text the store holds, kept by triggers (also
            // through an operator's DELETE), so that the cap needs no count over the table.
            "CREATE TABLE IF NOT EXISTS store_totals (id INTEGER PRIMARY KEY CHECK (id = 1), rules INTEGER NOT NULL, "
            "bytes INTEGER NOT NULL)",
            "INSERT INTO store_totals (id, rules, bytes) "
            "SELECT 1, count(*), coalesce(sum(length(CAST(ruleinfo AS BLOB))), 0) FROM rules WHERE true "
            "ON CONFLICT (id) DO NOTHING",
            "CREATE TRIGGER IF NOT EXISTS rules_added AFTER INSERT ON rules BEGIN "
            "UPDATE store_totals SET rules = rules + 1, bytes = bytes + length(CAST(NEW.ruleinfo AS BLOB)); END",
            "CREATE TRIGGER IF NOT EXISTS rules_removed AFTER DELETE ON rules BEGIN "
            "UPDATE store_totals SET rules = rules - 1, bytes = bytes - length(CAST(OLD.ruleinfo AS BLOB)); END",
            // A rule's clients go with it (an operator's DELETE too); rows that earlier
            // versions left behind go once.
            "CREATE TRIGGER IF NOT EXISTS rules_clients_removed AFTER DELETE ON rules BEGIN "
            "DELETE FROM rule_clients WHERE rule_id = OLD.id; END",
            "DELETE FROM rule_clients WHERE rule_id NOT IN (SELECT id FROM rules)",
        });
    if (!rulesTable.empty() && networkColumn.empty()) {
      // Rules of earlier versions name no network, and count for none.
      statements.push_back("ALTER TABLE rules ADD COLUMN network TEXT");
    }
    statements.push_back("CREATE INDEX IF NOT EXISTS rules_network ON rules (network)");
    if (!earlier.empty()) {
      // Earlier versions kept every upload as a row of its own; fold them in once.
      statements.insert(statements.end(),
                        {"INSERT INTO rules (ruleinfo, reports, first_seen, last_seen) "
                         "SELECT ruleinfo, count(*), min(received_utc), max(received_utc) FROM uploads WHERE true "
                         "GROUP BY ruleinfo ON CONFLICT (ruleinfo) DO UPDATE SET reports = rules.reports + "
                         "excluded.reports",
                         "INSERT OR IGNORE INTO rule_clients (rule_id, client) "
                         "SELECT DISTINCT r.id, u.client FROM uploads u JOIN rules r ON r.ruleinfo = u.ruleinfo",
                         "DROP TABLE uploads"});
    }
    statements.push_back("COMMIT");
    for (const std::string& statement : statements) {
      if (const Status status = Run(statement, {}, nullptr); status != Status::Ok) {
        Run("ROLLBACK", {}, nullptr);
        return status;
      }
    }
    return Status::Ok;
  }
  std::string RuleMatch() const override { return "ruleinfo = ?1"; }
  std::string RuleConflict() const override { return "(ruleinfo)"; }
  std::string BeginWrite() const override { return "BEGIN IMMEDIATE"; }
  // Another process holding the file is waited for only briefly when an upload waits: it
  // holds a worker, and its client can try again.
  void AllowLongStatements(bool allow) override {
    sqlite3_busy_timeout(db_, allow ? 10000 : static_cast<int>(UploadStore::kMaxWait.count()));
  }

 private:
  static Status StatusOf(int code) {
    return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED ? Status::Busy : Status::Failed;
  }

  sqlite3* db_;
  std::string path_;
  bool readOnly_;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenSqliteConnection(const std::string& path, bool readOnly, std::string& error) {
  sqlite3* raw = nullptr;
  const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  auto connection =
      std::make_unique<SqliteConnection>(raw, path, readOnly);  // owns the handle even when opening failed
  if (opened != SQLITE_OK) {
    error = raw == nullptr ? "out of memory" : sqlite3_errmsg(raw);
    return nullptr;
  }
  connection->AllowLongStatements(false);
  return connection;
}

std::unique_ptr<UploadStore> UploadStore::OpenSqlite(const std::string& path, std::string& error, WallClock clock) {
  auto connection = OpenSqliteConnection(path, false, error);
  return connection ? OpenStore(std::move(connection), error, std::move(clock)) : nullptr;
}

std::unique_ptr<UploadStore> UploadStore::OpenSqliteForListing(const std::string& path, std::string& error) {
  auto connection = OpenSqliteConnection(path, true, error);
  return connection ? std::make_unique<UploadStore>(std::move(connection), UploadLimits{}) : nullptr;
}

}  // namespace quellox::server
