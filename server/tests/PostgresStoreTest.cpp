// Uploads in one PostgreSQL database shared by two server instances. Runs under
// server/tests/with-postgres, which starts the database server; skipped without it.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <vector>

#include "ServerFixture.h"

namespace quellox::server {
namespace {

using Connection = std::unique_ptr<PGconn, void (*)(PGconn*)>;

// PQconnectdb hands back a connection object even when the server refuses it, so a caller learns
// of a failure from PQstatus or from the first Exec. PQfinish closes and frees it in both cases.
Connection Connect(const std::string& connInfo) { return Connection(PQconnectdb(connInfo.c_str()), PQfinish); }

// Takes statements with and without rows, so one helper serves CREATE DATABASE as well as a
// SELECT. A null result, as libpq gives when it could not send the command, reads as a fatal error
// and so yields false. The result is freed on return; the reason remains readable through
// PQerrorMessage on the connection.
bool Exec(PGconn* db, const std::string& sql) {
  const std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(db, sql.c_str()), PQclear);
  return PQresultStatus(result.get()) == PGRES_COMMAND_OK || PQresultStatus(result.get()) == PGRES_TUPLES_OK;
}

// A database of its own for each test, on the server that with-postgres started.
class PostgresStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* maintenance = std::getenv("QUELLOX_TEST_POSTGRES");
    if (maintenance == nullptr) {
      GTEST_SKIP() << "no PostgreSQL server; run under server/tests/with-postgres";
    }
    // The process id keeps apart test processes that run side by side, the counter the tests
    // within one process: process 4711 makes quellox_test_4711_0, then quellox_test_4711_1.
    // Lower-case letters, digits and underscores need no quoting in the SQL below.
    static std::atomic<int> counter{0};
    name_ = "quellox_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    admin_ = Connect(maintenance);
    ASSERT_EQ(PQstatus(admin_.get()), CONNECTION_OK) << PQerrorMessage(admin_.get());
    ASSERT_TRUE(Exec(admin_.get(), "CREATE DATABASE " + name_)) << PQerrorMessage(admin_.get());
    connInfo_ = std::string(maintenance) + " dbname=" + name_;
  }
  void TearDown() override {
    // GoogleTest runs TearDown after a skipped or failed SetUp too. After a skip there is no
    // connection; after a failed CREATE DATABASE there is nothing to drop, which IF EXISTS allows.
    if (admin_) {
      // DROP DATABASE fails while sessions are open in the database. FORCE ends those that a test
      // or a closing server has left there.
      Exec(admin_.get(), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
  }

  ServerOptions Options(const TempDir& dir) const {
    ServerOptions options;
    options.DataDir = dir.Path();
    options.Postgres = connInfo_;
    options.TrustedProxy = "127.0.0.1";
    options.UploadsPerHour = 3;
    return options;
  }

  // The rule goes into the URL as it is given, because the client does not encode; callers must
  // percent-encode it themselves. 0 means that no reply came, and is no HTTP status.
  static int Upload(RunningServer& server, const std::string& rule, const std::string& client) {
    auto http = server.Client();
    const auto result = http.Get(("/checknew.php?act=uploadrule&ruleinfo=" + rule).c_str(), {{"X-Real-IP", client}});
    return result ? result->status : 0;
  }

  std::string name_;
  std::string connInfo_;
  // A unique_ptr whose deleter is a function pointer cannot be default-constructed, so the deleter
  // is named here. The null pointer tells TearDown that SetUp never connected.
  Connection admin_{nullptr, PQfinish};
  TempDir first_;
  TempDir second_;
};

TEST_F(PostgresStoreTest, AnUploadThroughOneInstanceIsListedByTheOtherAndCountedOnce) {
  RunningServer one(Options(first_));
  RunningServer two(Options(second_));
  const std::string longRule(kMaxRuleInfoBytes, 'x');  // longer than a B-tree entry may be
  EXPECT_EQ(Upload(one, "%E5%B9%BF%E5%91%8A", "10.0.0.1"), 200);
  EXPECT_EQ(Upload(two, "%E5%B9%BF%E5%91%8A", "10.0.0.2"), 200);
  EXPECT_EQ(Upload(two, "%E5%B9%BF%E5%91%8A", "10.0.0.1"), 200);
  EXPECT_EQ(Upload(one, longRule, "10.0.0.3"), 200);
  EXPECT_EQ(Upload(two, longRule, "10.0.0.3"), 200);

  for (RunningServer* server : {&one, &two}) {
    const auto stored = ListOf(server->Uploads());
    // The size must stop the test when wrong, since the lines below index the list. The rule with
    // three reports is expected before the one with two.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].RuleInfo, "广告");
    EXPECT_EQ(stored[0].Reports, 3);
    EXPECT_EQ(stored[0].Clients, 2);
    EXPECT_LE(stored[0].FirstSeenUtc, stored[0].LastSeenUtc);
    EXPECT_EQ(stored[1].RuleInfo, longRule);
    EXPECT_EQ(stored[1].Reports, 2);
    EXPECT_EQ(stored[1].Clients, 1);
  }
  // The hourly limit counts a client's uploads through every instance.
  EXPECT_EQ(Upload(one, "more", "10.0.0.3"), 200);
  EXPECT_EQ(Upload(two, "more", "10.0.0.3"), 429);
}

TEST_F(PostgresStoreTest, ParallelUploadsOfOneRuleThroughBothInstancesAddUp) {
  ServerOptions options = Options(first_);
  // Each of the five clients sends 8 of the 40 uploads, more than the fixture's three. Even with
  // all 100 tries used for each, that is 800 and stays below this limit.
  options.UploadsPerHour = 1000;
  // Each try again after a 503 counts against the burst, which has tests of its own:
  // on a loaded machine the tries of eight uploads at once went past it (429).
  options.UploadBurst = 0;
  RunningServer one(options);
  // RunningServer takes its options by value, so this change does not reach the first server.
  options.DataDir = second_.Path();
  RunningServer two(options);
  std::vector<std::future<int>> uploads;
  for (int i = 0; i < 40; ++i) {
    // The loop goes on changing i while the tasks run, hence the copy. The servers may be captured
    // by reference: the vector is declared after them, so its futures, which wait for their tasks
    // when destroyed, go first.
    uploads.push_back(std::async(std::launch::async, [&, i] {
      int status = 0;
      // 503 asks the client to come again, as a busy store does.
      for (int attempt = 0; attempt < 100 && (status == 0 || status == 503); ++attempt) {
        if (attempt > 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Parity picks the instance and the remainder by 5 the client, so each client uses both: i
        // = 2 goes through one and i = 7 through two, both as 10.0.1.2.
        status = Upload(i % 2 == 0 ? one : two, "same", "10.0.1." + std::to_string(i % 5));
      }
      return status;
    }));
  }
  for (auto& upload : uploads) {
    EXPECT_EQ(upload.get(), 200);
  }
  const auto stored = ListOf(two.Uploads());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Reports, 40);
  EXPECT_EQ(stored[0].Clients, 5);
}

TEST_F(PostgresStoreTest, TheRuleCapHoldsWhileTwoInstancesAddNewRulesAtOnce) {
  std::string error;
  const auto one = UploadStore::OpenPostgres(connInfo_, error);
  ASSERT_TRUE(one) << error;
  const auto two = UploadStore::OpenPostgres(connInfo_, error);
  ASSERT_TRUE(two) << error;
  // One store adds 15 × 15 = 225 rules in the whole test, so the hourly limit stays far off and
  // the cap of 20 is what gets tested.
  const UploadLimits limits{.UploadsPerHour = 100000, .MaxRules = 20};
  one->SetLimits(limits);
  two->SetLimits(limits);
  const auto rulesHeld = [this] {
    const Connection db = Connect(connInfo_);
    const std::unique_ptr<PGresult, void (*)(PGresult*)> rules(PQexec(db.get(), "SELECT count(*) FROM rules"), PQclear);
    return PQresultStatus(rules.get()) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(rules.get(), 0, 0)) : -1;
  };
  // Each round both fill the store from empty; the last places are where they meet.
  for (int round = 0; round < 15; ++round) {
    std::vector<std::future<void>> adders;
    for (UploadStore* store : {one.get(), two.get()}) {
      adders.push_back(std::async(std::launch::async, [store, round] {
        // With differing tags the two stores offer 30 new names for 20 places, so refusals are
        // expected and the result of Add is not looked at.
        for (int i = 0; i < 15; ++i) {
          const std::string tag = std::to_string(reinterpret_cast<std::uintptr_t>(store) % 1000);
          store->Add("r" + std::to_string(round) + "-" + tag + "-" + std::to_string(i), "10.0." + tag + ".1");
        }
      }));
    }
    for (auto& adder : adders) {
      adder.get();
    }
    ASSERT_LE(rulesHeld(), 20) << "round " << round;
    const Connection db = Connect(connInfo_);
    // Empties the store so that the next round meets the cap again; otherwise it would be full
    // from the start and no two adds would compete for the last place.
    ASSERT_TRUE(Exec(db.get(), "DELETE FROM rules"));
  }
}

TEST_F(PostgresStoreTest, WhilePostgresIsAwayTheDatabaseIsServedAndUploadsWaitForIt) {
  const std::string later = name_ + "_later";
  ServerOptions options = Options(first_);
  options.Postgres = std::string(std::getenv("QUELLOX_TEST_POSTGRES")) + " dbname=" + later;
  WriteFile(first_.Path() + "/PublicData.txt", "160801\r\n");
  // The database named in these options does not exist yet. The server has to start all the same,
  // since RunningServer throws if it gets no store.
  RunningServer server(options);
  auto client = server.Client();
  const auto check = client.Get("/checknew.php?act=chklib&builddate=1");
  ASSERT_TRUE(check);
  EXPECT_EQ(check->status, 200);
  EXPECT_EQ(Upload(server, "rule", "10.0.0.1"), 503);
  EXPECT_EQ(RawGet(server.Port(), "/healthz").Status, 503);
  ASSERT_TRUE(Exec(admin_.get(), "CREATE DATABASE " + later)) << PQerrorMessage(admin_.get());
  int status = 0;
  // The store tries again every 2 s; 6 s at most here.
  for (int attempt = 0; attempt < 30 && status != 200; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    status = Upload(server, "rule", "10.0.0." + std::to_string(attempt % 200 + 2));
  }
  EXPECT_EQ(status, 200);
  EXPECT_EQ(ListOf(server.Uploads()).size(), 1u);
  // TearDown drops only name_, so this second database has to go here. The server is still running
  // and may be connected, hence FORCE.
  Exec(admin_.get(), "DROP DATABASE IF EXISTS " + later + " WITH (FORCE)");
}

TEST_F(PostgresStoreTest, ALockedStoreAnswersUploads503WhileChecksGoOn) {
  WriteFile(first_.Path() + "/PublicData.txt", "160801\r\n");
  RunningServer server(Options(first_));
  const Connection locker = Connect(connInfo_);
  ASSERT_TRUE(Exec(locker.get(), "BEGIN"));
  // ACCESS EXCLUSIVE shuts out plain reads too, and the lock lasts until the transaction ends, so
  // without the BEGIN above it could not be held across the requests below.
  ASSERT_TRUE(Exec(locker.get(), "LOCK TABLE rules, upload_clients IN ACCESS EXCLUSIVE MODE"));

  // The time is taken inside the task, so the checks made meanwhile do not add to it. The future
  // is declared after server, so a failing assertion below still waits for the task before the
  // server goes.
  auto upload = std::async(std::launch::async, [&server] {
    const auto start = std::chrono::steady_clock::now();
    const int status = Upload(server, "rule", "10.0.0.1");
    return std::make_pair(status, std::chrono::steady_clock::now() - start);
  });
  while (upload.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    auto client = server.Client();
    const auto check = client.Get("/checknew.php?act=chklib&builddate=1");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->status, 200);
  }
  const auto [status, took] = upload.get();
  EXPECT_EQ(status, 503);
  EXPECT_LT(took, std::chrono::milliseconds(2000));  // see LockedStoreTest
  ASSERT_TRUE(Exec(locker.get(), "ROLLBACK"));
  EXPECT_EQ(Upload(server, "rule", "10.0.0.1"), 200);
}

TEST_F(PostgresStoreTest, BothStoresAnswerTheSameUploadsAlikeAndKeepTheSameRules) {
  struct Step {
    std::string Rule;  // as sent
    const char* Client;
    int Status;
  };
  const Step steps[] = {
      {"%E5%B9%BF%E5%91%8A", "10.0.0.1", 200},
      {"bad%FF%FEutf8", "10.0.0.1", 400},
      {"surrogate%ED%A0%80", "10.0.0.2", 400},
      {"a%00b", "10.0.0.2", 400},
      {"a%00c", "10.0.0.2", 400},
      {"a", "10.0.0.2", 200},
      {"b", "10.0.0.2", 200},
      {"c", "10.0.0.3", 507},  // a full store: three rules
      {"d", "10.0.0.3", 507},
      {"a", "10.0.0.3", 200},  // a known rule still counts
      {"e", "10.0.0.3", 429},  // the refusals counted too
      {"%E5%B9%BF%E5%91%8A", "2001:db8::1", 200},
      {"a", "2001:db8::2", 200},
      {"b", "2001:db8::3", 200},
      {"a", "2001:db8::4", 429},  // the same /64
  };
  TempDir sqliteDir;
  ServerOptions sqliteOptions = Options(sqliteDir);
  // An empty connection string makes RunningServer open SQLite in the data folder.
  sqliteOptions.Postgres.clear();
  sqliteOptions.MaxRules = 3;
  ServerOptions postgresOptions = Options(first_);
  postgresOptions.MaxRules = 3;
  RunningServer sqlite(sqliteOptions);
  RunningServer postgres(postgresOptions);
  for (RunningServer* server : {&sqlite, &postgres}) {
    for (const Step& step : steps) {
      EXPECT_EQ(Upload(*server, step.Rule, step.Client), step.Status)
          << (server == &sqlite ? "SQLite: " : "PostgreSQL: ") << step.Rule << " from " << step.Client;
    }
  }
  std::vector<std::string> lines[2];
  for (int i = 0; i < 2; ++i) {
    for (const RuleReport& report : ListOf((i == 0 ? sqlite : postgres).Uploads())) {
      // The times are left out, since the two runs happen one after the other and would differ
      // there.
      lines[i].push_back(std::to_string(report.Reports) + " " + std::to_string(report.Clients) + " " + report.RuleInfo);
    }
  }
  EXPECT_EQ(lines[0], (std::vector<std::string>{"3 3 a", "2 2 广告", "2 2 b"}));
  EXPECT_EQ(lines[1], lines[0]);
}

TEST_F(PostgresStoreTest, TheFirstUploadAfterTheDatabaseServerDroppedTheConnectionIsStored) {
  RunningServer one(Options(first_));
  RunningServer two(Options(second_));
  EXPECT_EQ(Upload(one, "before", "10.0.0.1"), 200);
  EXPECT_EQ(Upload(two, "before", "10.0.0.2"), 200);
  // What a restart of the database server does to the instances' idle connections.
  ASSERT_TRUE(Exec(admin_.get(), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name_ +
                                     "' AND pid <> pg_backend_pid()"));
  // Upload does not try again, so the store must notice the dead connection and replace it within
  // this one request; a 503 here fails the test.
  EXPECT_EQ(Upload(one, "after", "10.0.0.1"), 200);
  EXPECT_EQ(Upload(two, "after", "10.0.0.2"), 200);
  const auto stored = ListOf(one.Uploads());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].Reports, 2);
  EXPECT_EQ(stored[1].Reports, 2);
}

TEST_F(PostgresStoreTest, ADeletedRulesClientsGoWithItAndNoNewRuleInheritsThem) {
  RunningServer server(Options(first_));
  for (const char* client : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
    ASSERT_EQ(Upload(server, "deleted+later", client), 200);
  }
  const Connection operatorDb = Connect(connInfo_.c_str());
  // Only the rule's own row is deleted, by hand and past the server, so its client rows must be
  // removed by the database itself.
  ASSERT_TRUE(Exec(operatorDb.get(), "DELETE FROM rules WHERE ruleinfo = 'deleted later'"));
  const std::unique_ptr<PGresult, void (*)(PGresult*)> left(
      PQexec(operatorDb.get(), "SELECT count(*) FROM rule_clients"), PQclear);
  ASSERT_EQ(PQresultStatus(left.get()), PGRES_TUPLES_OK);
  EXPECT_STREQ(PQgetvalue(left.get(), 0, 0), "0");
  ASSERT_EQ(Upload(server, "new+rule", "10.0.0.4"), 200);
  const auto stored = ListOf(server.Uploads());
  ASSERT_EQ(stored.size(), 1u);
  // Had the three old client rows stayed and been taken over by the new rule, this count would be
  // higher than 1.
  EXPECT_EQ(stored[0].Clients, 1);
}

}  // namespace
}  // namespace quellox::server
