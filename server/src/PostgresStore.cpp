// The shared upload store: one PostgreSQL database that several server instances use.
#include <libpq-fe.h>

#include <string>

#include "UploadStore.h"

namespace quellox::server {

namespace {

class PostgresConnection final : public SqlConnection {
 public:
  PostgresConnection(PGconn* db, bool readOnly) : db_(db), readOnly_(readOnly) {}
  ~PostgresConnection() override { PQfinish(db_); }
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  Status Run(const std::string& sql, const std::vector<std::string>& params, Rows* rows) override {
    if (PQstatus(db_) != CONNECTION_OK && !Reconnect()) {
      return Status::Failed;
    }
    // A restart of the database server shows only when a statement fails. One that
    // began outside a transaction and changes nothing is sent again on a new
    // connection, so that the first upload after a restart does not fail.
    const bool repeatable = PQtransactionStatus(db_) == PQTRANS_IDLE &&
                            (sql.starts_with("BEGIN") || sql.starts_with("SELECT") || sql.starts_with("SET"));
    Status status = RunOnce(sql, params, rows);
    if (status != Status::Ok && repeatable && PQstatus(db_) == CONNECTION_BAD && Reconnect()) {
      if (rows != nullptr) {
        rows->clear();
      }
      status = RunOnce(sql, params, rows);
    }
    return status;
  }

  std::string LastError() const override { return PQerrorMessage(db_); }

  Status SetUp() override {
    const char* statements[] = {
        // Instances that start together set up the tables one after the other.
        "SELECT pg_advisory_lock(7391)",
        "CREATE TABLE IF NOT EXISTS rules (id BIGSERIAL PRIMARY KEY, ruleinfo TEXT NOT NULL, "
        "reports BIGINT NOT NULL, first_seen TEXT NOT NULL, last_seen TEXT NOT NULL)",
        // A long rule line does not fit a B-tree entry; its digest does.
        "CREATE UNIQUE INDEX IF NOT EXISTS rules_ruleinfo ON rules (md5(ruleinfo))",
        // The network that first reported each rule; earlier versions' rules name none.
        "ALTER TABLE rules ADD COLUMN IF NOT EXISTS network TEXT",
        "CREATE INDEX IF NOT EXISTS rules_network ON rules (network)",
        "CREATE TABLE IF NOT EXISTS rule_clients (rule_id BIGINT NOT NULL, client TEXT NOT NULL, "
        "PRIMARY KEY (rule_id, client))",
        "CREATE TABLE IF NOT EXISTS upload_clients (client TEXT PRIMARY KEY, window_start TEXT NOT NULL, "
        "uploads BIGINT NOT NULL)",
        // How many rules and bytes of rule text the store holds, kept by a trigger (also
        // through an operator's DELETE), so that the cap needs no count over the table.
        "CREATE TABLE IF NOT EXISTS store_totals (id INT PRIMARY KEY CHECK (id = 1), rules BIGINT NOT NULL, "
        "bytes BIGINT NOT NULL)",
        "INSERT INTO store_totals (id, rules, bytes) "
        "SELECT 1, count(*), coalesce(sum(octet_length(ruleinfo)), 0) FROM rules ON CONFLICT (id) DO NOTHING",
        "CREATE OR REPLACE FUNCTION quellox_count_rules() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN "
        "IF TG_OP = 'INSERT' THEN "
        "UPDATE store_totals SET rules = rules + 1, bytes = bytes + octet_length(NEW.ruleinfo); "
        "ELSE UPDATE store_totals SET rules = rules - 1, bytes = bytes - octet_length(OLD.ruleinfo); "
        // A rule's clients go with it, also through an operator's DELETE.
        "DELETE FROM rule_clients WHERE rule_id = OLD.id; END IF; "
        "RETURN NULL; END $body$",
        "CREATE OR REPLACE TRIGGER rules_counted AFTER INSERT OR DELETE ON rules FOR EACH ROW "
        "EXECUTE FUNCTION quellox_count_rules()",
        // Rows that earlier versions left behind.
        "DELETE FROM rule_clients c WHERE NOT EXISTS (SELECT 1 FROM rules r WHERE r.id = c.rule_id)",
        "SELECT pg_advisory_unlock(7391)",
    };
    for (const char* statement : statements) {
      if (const Status status = Run(statement, {}, nullptr); status != Status::Ok) {
        return status;
      }
    }
    return Status::Ok;
  }
  std::string RuleMatch() const override { return "md5(ruleinfo) = md5(?1) AND ruleinfo = ?1"; }
  std::string RuleConflict() const override { return "(md5(ruleinfo))"; }
  std::string BeginWrite() const override { return "BEGIN"; }
  std::string LockedRead() const override { return " FOR UPDATE"; }
  void AllowLongStatements(bool allow) override {
    Run(allow ? "SET statement_timeout = 0" : "SET statement_timeout = 400", {}, nullptr);
  }
  PGconn* Raw() const { return db_; }

  // A slow or locked database ends a statement instead of holding the upload. A
  // listing's connection writes nothing, also after it was opened again.
  bool Configure() {
    const std::string settings =
        std::string(
            "SET statement_timeout = 400; SET lock_timeout = 300; SET idle_in_transaction_session_timeout = "
            "5000") +
        (readOnly_ ? "; SET default_transaction_read_only = on" : "");
    const std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(db_, settings.c_str()), PQclear);
    return PQresultStatus(result.get()) == PGRES_COMMAND_OK;
  }

 private:
  Status RunOnce(const std::string& sql, const std::vector<std::string>& params, Rows* rows) {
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

  bool Reconnect() {
    PQreset(db_);
    return PQstatus(db_) == CONNECTION_OK && Configure();
  }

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
  bool readOnly_;
};

// A connection to connInfo, connected or not: Run connects again when it is not.
std::unique_ptr<PostgresConnection> PostgresConnectionTo(const std::string& connInfo, bool readOnly) {
  // Settings in connInfo come later and win over these defaults. Keepalives find a
  // database server that went away behind a network or a firewall that drops idle
  // connections, instead of an upload waiting on it.
  const char* keys[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
                        "dbname",          nullptr};
  const char* values[] = {"2", "1", "30", "10", "3", connInfo.c_str(), nullptr};
  return std::make_unique<PostgresConnection>(PQconnectdbParams(keys, values, 1), readOnly);
}

std::unique_ptr<PostgresConnection> ConnectPostgres(const std::string& connInfo, bool readOnly, std::string& error) {
  auto connection = PostgresConnectionTo(connInfo, readOnly);
  if (PQstatus(connection->Raw()) != CONNECTION_OK || !connection->Configure()) {
    error = connection->LastError();
    return nullptr;
  }
  return connection;
}

}  // namespace

std::unique_ptr<UploadStore> UploadStore::OpenPostgres(const std::string& connInfo, std::string& error,
                                                       WallClock clock) {
  auto connection = ConnectPostgres(connInfo, false, error);
  return connection ? OpenStore(std::move(connection), error, std::move(clock)) : nullptr;
}

std::unique_ptr<UploadStore> UploadStore::OpenPostgresForServing(const std::string& connInfo, WallClock clock) {
  auto connection = PostgresConnectionTo(connInfo, false);
  // Set up now when the database answers, as a store opened otherwise is.
  const bool ready = PQstatus(connection->Raw()) == CONNECTION_OK && connection->Configure() &&
                     connection->SetUp() == SqlConnection::Status::Ok;
  auto store = std::make_unique<UploadStore>(std::move(connection), UploadLimits{}, std::move(clock));
  store->ready_ = ready;
  return store;
}

std::unique_ptr<UploadStore> UploadStore::OpenPostgresForListing(const std::string& connInfo, std::string& error) {
  auto connection = ConnectPostgres(connInfo, true, error);
  return connection ? std::make_unique<UploadStore>(std::move(connection), UploadLimits{}) : nullptr;
}

}  // namespace quellox::server
