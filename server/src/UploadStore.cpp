#include "UploadStore.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace quellox::server {

namespace {

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  return Statement(statement);
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text == nullptr ? std::string() : std::string(text, sqlite3_column_bytes(statement, column));
}

bool IsBusy(int code) { return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED; }

}  // namespace

std::unique_ptr<UploadStore> UploadStore::Open(const std::string& path, std::string& error) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Connection connection(raw);  // owns the handle even when opening failed
  sqlite3* db = connection.get();
  if (opened != SQLITE_OK) {
    error = db == nullptr ? "out of memory" : sqlite3_errmsg(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 2000);
  const char* setup =
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE IF NOT EXISTS uploads ("
      "  id INTEGER PRIMARY KEY,"
      "  received_utc TEXT NOT NULL,"
      "  client TEXT NOT NULL,"
      "  ruleinfo TEXT NOT NULL);";
  char* message = nullptr;
  if (sqlite3_exec(db, setup, nullptr, nullptr, &message) != SQLITE_OK) {
    error = message != nullptr ? message : "cannot set up the database";
    sqlite3_free(message);
    return nullptr;
  }
  return std::make_unique<UploadStore>(std::move(connection));
}

void UploadStore::Closer::operator()(sqlite3* db) const { sqlite3_close(db); }

bool UploadStore::Add(std::string_view ruleInfo, std::string_view client, int busyLimitMs) {
  const std::lock_guard lock(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyLimitMs);
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    const Statement insert = Prepare(db_.get(),
                                     "INSERT INTO uploads (received_utc, client, ruleinfo) "
                                     "VALUES (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), ?1, ?2)");
    int code = insert ? SQLITE_OK : sqlite3_errcode(db_.get());
    if (insert) {
      sqlite3_bind_text(insert.get(), 1, client.data(), static_cast<int>(client.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(insert.get(), 2, ruleInfo.data(), static_cast<int>(ruleInfo.size()), SQLITE_TRANSIENT);
      code = sqlite3_step(insert.get());
      if (code == SQLITE_DONE) {
        return true;
      }
    }
    if (!IsBusy(code) || std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(200));
  }
}

namespace {

void AppendEscaped(std::string& line, std::string_view text) {
  for (const char ch : text) {
    switch (ch) {
      case '\\':
        line += "\\\\";
        break;
      case '\t':
        line += "\\t";
        break;
      case '\r':
        line += "\\r";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\0':
        line += "\\0";
        break;
      default:
        line += ch;
    }
  }
}

}  // namespace

std::string FormatUploadLine(const StoredUpload& upload) {
  std::string line;
  AppendEscaped(line, upload.ReceivedUtc);
  line += '\t';
  AppendEscaped(line, upload.Client);
  line += '\t';
  AppendEscaped(line, upload.RuleInfo);
  return line;
}

std::vector<StoredUpload> UploadStore::All() {
  const std::lock_guard lock(mutex_);
  std::vector<StoredUpload> uploads;
  const Statement select = Prepare(db_.get(), "SELECT received_utc, client, ruleinfo FROM uploads ORDER BY id");
  while (select && sqlite3_step(select.get()) == SQLITE_ROW) {
    uploads.push_back({ColumnText(select.get(), 0), ColumnText(select.get(), 1), ColumnText(select.get(), 2)});
  }
  return uploads;
}

}  // namespace quellox::server
