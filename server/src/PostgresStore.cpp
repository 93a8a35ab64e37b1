// The shared upload store: one PostgreSQL database that several server instances use.
#include <libpq-fe.h>

#include <string>

#include "UploadStore.h"

namespace quellox::server {

namespace {

class PostgresConnection final : public SqlConnection {
 public:
  explicit PostgresConnection(PGconn* db) : db_(db) {}
  ~PostgresConnection() override { PQfinish(db_); }
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  Status Run(const std::string& sql, const std::vector<std::string>& params, Rows* rows) override {
    if (PQstatus(db_) != CONNECTION_OK) {
      // Lost, e.g. by a restart of the database server; this request fails, the next
      // one finds a new connection.
      PQreset(db_);
      if (PQstatus(db_) != CONNECTION_OK || !Configure()) {
        return Status::Failed;
      }
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& param : params) {
      values.push_back(param.c_str());
    }
    const std::unique_ptr<PGresult, void (*)(PGresult*)> result(
        PQexecParams(db_, Numbered(sql).c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                     nullptr, 0),
        PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_TUPLES_OK && rows != nullptr) {
      for (int row = 0; row < PQntuples(result.get()); ++row) {
        auto& fields = rows->emplace_back();
        for (int column = 0; column < PQnfields(result.get()); ++column) {
          fields.emplace_back(PQgetvalue(result.get(), row, column),
                              static_cast<std::size_t>(PQgetlength(result.get(), row, column)));
        }
      }
    }
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
      return Status::Ok;
    }
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    const std::string code = state == nullptr ? "" : state;
    // Cancelled by the statement or lock time-out, a serialization failure or a deadlock.
    return code == "57014" || code == "55P03" || code == "40001" || code == "40P01" ? Status::Busy : Status::Failed;
  }

  std::string LastError() const override { return PQerrorMessage(db_); }

  std::vector<std::string> Schema() const override {
    return {
        // Instances that start together create the tables one after the other.
        "SELECT pg_advisory_lock(7391)",
        "CREATE TABLE IF NOT EXISTS rules (id BIGSERIAL PRIMARY KEY, ruleinfo TEXT NOT NULL, "
        "reports BIGINT NOT NULL, first_seen TEXT NOT NULL, last_seen TEXT NOT NULL)",
        // A long rule line does not fit a B-tree entry; its digest does.
        "CREATE UNIQUE INDEX IF NOT EXISTS rules_ruleinfo ON rules (md5(ruleinfo))",
        "CREATE TABLE IF NOT EXISTS rule_clients (rule_id BIGINT NOT NULL, client TEXT NOT NULL, "
        "PRIMARY KEY (rule_id, client))",
        "CREATE TABLE IF NOT EXISTS upload_clients (client TEXT PRIMARY KEY, window_start TEXT NOT NULL, "
        "uploads BIGINT NOT NULL)",
        "SELECT pg_advisory_unlock(7391)",
    };
  }
  std::string RuleMatch() const override { return "md5(ruleinfo) = md5(?1) AND ruleinfo = ?1"; }
  std::string RuleConflict() const override { return "(md5(ruleinfo))"; }
  std::string BeginWrite() const override { return "BEGIN"; }
  void AllowLongStatements(bool allow) override {
    Run(allow ? "SET statement_timeout = 0" : "SET statement_timeout = 400", {}, nullptr);
  }
  PGconn* Raw() const { return db_; }

  // A slow or locked database ends a statement instead of holding the upload.
  bool Configure() {
    const std::unique_ptr<PGresult, void (*)(PGresult*)> result(
        PQexec(db_,
               "SET statement_timeout = 400; SET lock_timeout = 300; SET idle_in_transaction_session_timeout = "
               "5000"),
        PQclear);
    return PQresultStatus(result.get()) == PGRES_COMMAND_OK;
  }

 private:
  // ?N as PostgreSQL writes it: $N.
  static std::string Numbered(std::string sql) {
    for (char& ch : sql) {
      if (ch == '?') {
        ch = '$';
      }
    }
    return sql;
  }

  PGconn* db_;
};

}  // namespace

std::unique_ptr<UploadStore> UploadStore::OpenPostgres(const std::string& connInfo, std::string& error) {
  // Settings in connInfo come later and win over this default.
  const char* keys[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {"2", connInfo.c_str(), nullptr};
  auto connection = std::make_unique<PostgresConnection>(PQconnectdbParams(keys, values, 1));
  if (PQstatus(connection->Raw()) != CONNECTION_OK || !connection->Configure()) {
    error = connection->LastError();
    return nullptr;
  }
  return OpenStore(std::move(connection), error);
}

}  // namespace quellox::server
