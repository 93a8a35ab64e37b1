/*
 * Exercises the upload store and the listing text made from it, mostly through real SQLite files
 * in temporary directories. The first test goes through a running server over HTTP; the others
 * call the store, its SQL connection or the line formatter directly. Tests about hours and ages
 * give the store a clock that they set themselves, so no test sleeps through an hour. Where the
 * store's own answers cannot show an effect, a second plain SQLite connection reads, changes or
 * locks the same file. Many tests are tables of steps run in order against one store, where each
 * answer depends on the steps before it.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "ServerFixture.h"
#include "UploadStore.h"

namespace quellox::server {
namespace {

// Another process's connection that holds the write lock.
class WriteLockHolder {
 public:
  // No busy timeout is set, so BEGIN EXCLUSIVE fails at once if another connection is writing. The
  // constructor cannot report that, which is why callers must check Locked() before they rely on
  // the lock.
  explicit WriteLockHolder(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    locked_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // Releasing first ends the transaction before the handle is closed. After an explicit Release()
  // the second call does nothing, because locked_ is already false.
  ~WriteLockHolder() {
    Release();
    sqlite3_close(db_);
  }
  // A copy would commit and close the same handle a second time.
  WriteLockHolder(const WriteLockHolder&) = delete;
  WriteLockHolder& operator=(const WriteLockHolder&) = delete;
  bool Locked() const { return locked_; }
  // The transaction has written nothing, so COMMIT only gives up the lock and leaves the content
  // of the database as it was.
  void Release() {
    if (locked_) {
      sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
      locked_ = false;
    }
  }

 private:
  sqlite3* db_ = nullptr;
  bool locked_ = false;
};

TEST(LockedStoreTest, UploadsAreAnswered503PromptlyWhileChecksAndDownloadsGoOn) {
  TempDir dir;
  WriteFile(dir.Path() + "/PublicData.txt", "160801\r\n");
  ServerOptions options;
  options.DataDir = dir.Path();
  options.UploadBurst = 0;  // one client stands for many here
  RunningServer server(options);
  // The lock is taken only after the server is up, so that it meets the uploads and not the
  // opening of the store.
  WriteLockHolder holder(dir.Path() + "/uploads.sqlite3");
  ASSERT_TRUE(holder.Locked());

  // More waiting uploads than there are workers.
  std::vector<std::future<std::pair<int, std::chrono::milliseconds>>> uploads;
  for (int i = 0; i < 2 * kWorkerThreads; ++i) {
    // std::launch::async is needed: a deferred task would never start, its future would never
    // report ready, and the polling loop below would not end.
    uploads.push_back(std::async(std::launch::async, [&server, i] {
      auto client = server.Client();
      const auto start = std::chrono::steady_clock::now();
      const auto result = client.Get(("/checknew.php?act=uploadrule&ruleinfo=r" + std::to_string(i)).c_str());
      // A request that got no response counts as status 0, which then fails the comparison with
      // 503 instead of dereferencing an empty result.
      return std::make_pair(result ? result->status : 0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                             std::chrono::steady_clock::now() - start));
    }));
  }
  int checks = 0;
  // A zero wait only polls, so the loop keeps sending other requests for as long as at least one
  // upload is unanswered. Were the blocked uploads to take up every worker, these requests would
  // be stuck behind them.
  while (std::any_of(uploads.begin(), uploads.end(), [](auto& upload) {
    return upload.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  })) {
    auto client = server.Client();
    const auto check = client.Get("/checknew.php?act=chklib&builddate=1");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->status, 200);
    const auto download = client.Get("/PublicData.txt");
    ASSERT_TRUE(download);
    EXPECT_EQ(download->body, "160801\r\n");
    ++checks;
  }
  // Without this the test could pass with no request made while uploads were waiting.
  EXPECT_GT(checks, 0);
  std::chrono::milliseconds slowest{0};
  for (auto& upload : uploads) {
    // get() may be called once per future, so status and duration are taken together.
    const auto [status, took] = upload.get();
    EXPECT_EQ(status, 503);
    slowest = std::max(slowest, took);
  }
  // The store gives up after UploadStore::kMaxWait (under 1 s). The bound only has to
  // catch a retry loop like the old one, which held an upload for 30 s; a tighter one
  // fails on a loaded machine, where the threads themselves wait for a core.
  EXPECT_LT(slowest, std::chrono::milliseconds(10000));
  holder.Release();
  // An upload answered 503 must not turn up later: the list is still empty once the lock is gone,
  // and the next upload is accepted without a restart.
  EXPECT_TRUE(ListOf(server.Uploads()).empty());
  auto client = server.Client();
  EXPECT_EQ(client.Get("/checknew.php?act=uploadrule&ruleinfo=after")->status, 200);
}

// SQLite creates a missing database file but not its directory, so opening must fail and leave a
// reason in error.
TEST(UploadStoreTest, OpenFailsForADirectoryThatDoesNotExist) {
  std::string error;
  EXPECT_FALSE(UploadStore::OpenSqlite("/nonexistent-dir/quellox/uploads.sqlite3", error));
  EXPECT_FALSE(error.empty());
}

TEST(UploadStoreTest, UploadsOfAnEarlierVersionAreFoldedIntoReports) {
  TempDir dir;
  const std::string path = dir.Path() + "/uploads.sqlite3";
  sqlite3* old = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &old), SQLITE_OK);
  // Three uploads of 'a' come from two clients, one of them twice, so folding must give 3 reports
  // but 2 clients, with the first and last times taken from the 6th and the 8th. The single 'b'
  // becomes a report of its own.
  ASSERT_EQ(sqlite3_exec(old,
                         "CREATE TABLE uploads (id INTEGER PRIMARY KEY, received_utc TEXT NOT NULL, "
                         "client TEXT NOT NULL, ruleinfo TEXT NOT NULL);"
                         "INSERT INTO uploads (received_utc, client, ruleinfo) VALUES "
                         "('2016-07-06T09:05:05.123Z', '10.0.0.1', 'a'), ('2016-07-07T09:05:05.123Z', '10.0.0.2', 'a'),"
                         "('2016-07-08T09:05:05.123Z', '10.0.0.1', 'a'), ('2016-07-09T09:05:05.123Z', '10.0.0.1', 'b')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(old);
  std::string error;
  const auto store = UploadStore::OpenSqlite(path, error);
  ASSERT_TRUE(store) << error;
  const auto reports = ListOf(*store);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].RuleInfo, "a");
  EXPECT_EQ(reports[0].Reports, 3);
  EXPECT_EQ(reports[0].Clients, 2);
  EXPECT_EQ(reports[0].FirstSeenUtc, "2016-07-06T09:05:05.123Z");
  EXPECT_EQ(reports[0].LastSeenUtc, "2016-07-08T09:05:05.123Z");
  EXPECT_EQ(reports[1].RuleInfo, "b");
  // Opening again finds nothing more to fold in.
  EXPECT_EQ(ListOf(*UploadStore::OpenSqlite(path, error)).size(), 2u);
}

// A store whose clock the test sets; times are minutes from kStart.
class ClockedStoreTest : public ::testing::Test {
 protected:
  // The store asks the lambda for the time, and the lambda reads now_ at each call, so a test can
  // move the clock after opening. It holds this, so the store must not be used after the fixture
  // is gone.
  std::unique_ptr<UploadStore> Open(UploadLimits limits) {
    std::string error;
    auto store = UploadStore::OpenSqlite(dir_.Path() + "/uploads.sqlite3", error, [this] { return now_; });
    EXPECT_TRUE(store) << error;
    store->SetLimits(limits);
    return store;
  }
  // Minutes count from kStart and not from the current setting, so a later step can also set the
  // clock back.
  void SetMinute(int minute) { now_ = kStart + std::chrono::minutes(minute); }

  // 09:00 UTC on that day.
  static constexpr std::chrono::system_clock::time_point kStart{std::chrono::seconds(1467795600)};  // 2016-07-06
  std::chrono::system_clock::time_point now_ = kStart;
  TempDir dir_;
};

using Outcome = UploadStore::Outcome;

// One upload and the answer expected for it. Minute is an absolute offset from the start, and
// Client is the text handed to the store as the uploader's address.
struct UploadStep {
  int Minute;
  const char* Client;
  const char* Rule;
  Outcome Expected;
};

// Name becomes part of the test's name, so it must be unique in its suite and hold only letters,
// digits and underscores.
struct WindowCase {
  const char* Name;
  std::int64_t MaxRules;
  std::vector<UploadStep> Steps;
};

// WithParamInterface instead of TestWithParam, because the fixture already derives from
// ::testing::Test and TestWithParam would bring in that base a second time.
class UploadWindowTest : public ClockedStoreTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(UploadWindowTest, EachStepIsAnsweredAsTheClientsHourAllows) {
  // Two uploads an hour keep the tables short: a client's third within its window is the first to
  // be refused. Limits not named here keep the defaults of UploadLimits.
  const auto store = Open({.UploadsPerHour = 2, .MaxRules = GetParam().MaxRules});
  for (const UploadStep& step : GetParam().Steps) {
    SetMinute(step.Minute);
    EXPECT_EQ(store->Add(step.Rule, step.Client), step.Expected)
        << "minute " << step.Minute << ", " << step.Client << " uploads " << step.Rule;
  }
}

// In the first case the window still counts at minute 60 exactly and is over at 61, and the
// refused tries at 59 and 60 do not prolong it; client b has a window of its own. In the last case
// 'known' fills a store of one rule. new1 and new2 are answered Full yet use up a's two uploads,
// so new3 is RateLimited and not Full: the hour is checked before the cap. Client c can still
// report 'known', since that adds no rule.
INSTANTIATE_TEST_SUITE_P(Windows, UploadWindowTest,
                         ::testing::Values(WindowCase{"TheHourEndsSixtyMinutesAfterItsFirstUpload",
                                                      100,
                                                      {{0, "a", "r1", Outcome::Stored},
                                                       {0, "a", "r2", Outcome::Stored},
                                                       {1, "b", "r3", Outcome::Stored},
                                                       {59, "a", "r3", Outcome::RateLimited},
                                                       {60, "a", "r3", Outcome::RateLimited},
                                                       {61, "a", "r3", Outcome::Stored},
                                                       {61, "a", "r4", Outcome::Stored},
                                                       {61, "a", "r5", Outcome::RateLimited}}},
                                           // The clock was set back two hours after the window began, or the instance
                                           // that began it runs ahead: the window ends an hour after the clock's now.
                                           WindowCase{"AWindowThatBeginsInTheFutureEndsWithinTheHour",
                                                      100,
                                                      {{120, "a", "r1", Outcome::Stored},
                                                       {120, "a", "r2", Outcome::Stored},
                                                       {0, "a", "r3", Outcome::RateLimited},
                                                       {61, "a", "r3", Outcome::Stored}}},
                                           WindowCase{"NewRulesThatAFullStoreRefusesCountAgainstTheHour",
                                                      1,
                                                      {{0, "b", "known", Outcome::Stored},
                                                       {0, "a", "new1", Outcome::Full},
                                                       {0, "a", "new2", Outcome::Full},
                                                       {0, "a", "new3", Outcome::RateLimited},
                                                       {0, "a", "known", Outcome::RateLimited},
                                                       {0, "c", "known", Outcome::Stored},
                                                       {61, "a", "known", Outcome::Stored}}}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct NetworkCase {
  const char* Name;
  std::vector<UploadStep> Steps;
};

// Built like UploadWindowTest, but its steps vary the client's network instead of the time within
// an hour.
class NetworkShareTest : public ClockedStoreTest, public ::testing::WithParamInterface<NetworkCase> {};

// A store of 6 rules where a network may hold 3 that it brought.
TEST_P(NetworkShareTest, ANetworksManyAddressesCannotFillTheStoreForOthers) {
  // 100 uploads an hour is far above what the steps use, so a refusal here comes from the
  // network's share and not from the hourly limit.
  const auto store = Open({.UploadsPerHour = 100, .MaxRules = 6, .MaxRulesPerNetwork = 3});
  for (const UploadStep& step : GetParam().Steps) {
    SetMinute(step.Minute);
    EXPECT_EQ(store->Add(step.Rule, step.Client), step.Expected) << step.Client << " uploads " << step.Rule;
  }
}

// The tables treat an IPv6 /48 and an IPv4 /24 as one network. In the first case r1 to r3 use up
// the share, so r4 and r5 are refused even from fresh /64s, while r1 again is fine because the
// store already holds it. Two other /48s then bring r4 and r5, which makes 5 rules of 6, so the
// store's own cap plays no part. In the last case two hours pass and the share is still used up,
// also for another address of the same /24.
INSTANTIATE_TEST_SUITE_P(Networks, NetworkShareTest,
                         ::testing::Values(NetworkCase{"Ipv6Slash64sOfOneSlash48",
                                                       {{0, "2001:db8:1:1::/64", "r1", Outcome::Stored},
                                                        {0, "2001:db8:1:2::/64", "r2", Outcome::Stored},
                                                        {0, "2001:db8:1:3::/64", "r3", Outcome::Stored},
                                                        {0, "2001:db8:1:4::/64", "r4", Outcome::NetworkFull},
                                                        {0, "2001:db8:1:5::/64", "r5", Outcome::NetworkFull},
                                                        {0, "2001:db8:1:5::/64", "r1", Outcome::Stored},
                                                        {0, "2001:db8:2:1::/64", "r4", Outcome::Stored},
                                                        {0, "2001:db8:3:1::/64", "r5", Outcome::Stored}}},
                                           NetworkCase{"Ipv4AddressesOfOneSlash24",
                                                       {{0, "192.0.2.1", "r1", Outcome::Stored},
                                                        {0, "192.0.2.2", "r2", Outcome::Stored},
                                                        {0, "192.0.2.3", "r3", Outcome::Stored},
                                                        {0, "192.0.2.4", "r4", Outcome::NetworkFull},
                                                        {0, "192.0.2.4", "r2", Outcome::Stored},
                                                        {0, "198.51.100.1", "r4", Outcome::Stored}}},
                                           NetworkCase{"TheShareIsOfRulesHeldNotOfAnHour",
                                                       {{0, "192.0.2.1", "r1", Outcome::Stored},
                                                        {0, "192.0.2.1", "r2", Outcome::Stored},
                                                        {0, "192.0.2.1", "r3", Outcome::Stored},
                                                        {120, "192.0.2.1", "r4", Outcome::NetworkFull},
                                                        {120, "192.0.2.9", "r4", Outcome::NetworkFull},
                                                        {120, "2001:db8:1:1::/64", "r4", Outcome::Stored}}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ClockedStoreTest, TheOperatorIsToldOnceWhenTheStoreReachesNinetyPercentOfACap) {
  for (const bool byBytes : {false, true}) {
    // Each round needs an empty store, so it makes its own directory instead of using the
    // fixture's. The real clock will do, as nothing here depends on time.
    TempDir dir;
    std::string error;
    const auto store = UploadStore::OpenSqlite(dir.Path() + "/uploads.sqlite3", error);
    ASSERT_TRUE(store) << error;
    // Ten rules of ten bytes fill either cap.
    store->SetLimits(byBytes ? UploadLimits{.UploadsPerHour = 1000, .MaxRules = 1000, .MaxRuleBytes = 100}
                             : UploadLimits{.UploadsPerHour = 1000, .MaxRules = 10});
    std::vector<std::string> alerts;
    store->SetAlert([&alerts](const std::string& alert) { alerts.push_back(alert); });
    std::vector<std::size_t> alertsAfter;
    // "rule-" and five digits make exactly ten bytes, so after n rounds the store holds n rules
    // and 10 * n bytes. The second Add repeats a rule that is already held, which raises its
    // reports but neither of the capped totals.
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(store->Add("rule-" + std::to_string(10000 + i), "10.0.0." + std::to_string(i)), Outcome::Stored);
      ASSERT_EQ(store->Add("rule-10000", "10.0.1." + std::to_string(i)), Outcome::Stored);  // reports: no alert
      alertsAfter.push_back(alerts.size());
    }
    // The ninth rule reaches 9 of 10, or 90 of 100 bytes, and raises the alert. The tenth fills
    // the cap and must not raise another.
    EXPECT_EQ(alertsAfter, (std::vector<std::size_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1})) << (byBytes ? "bytes" : "rules");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("90 %"), std::string::npos) << alerts[0];
  }
}

TEST_F(ClockedStoreTest, RetentionRemovesOnlyRulesLastReportedBeforeTheAgeWithTheirClients) {
  const auto store = Open({.UploadsPerHour = 1000});
  ASSERT_EQ(store->Add("old", "a"), Outcome::Stored);
  // First reported on day 0 like "old", but again on day 80, so only a cut by the last report
  // keeps it.
  ASSERT_EQ(store->Add("reported again", "a"), Outcome::Stored);
  now_ = kStart + std::chrono::hours(24 * 80);
  ASSERT_EQ(store->Add("reported again", "b"), Outcome::Stored);
  ASSERT_EQ(store->Add("recent", "c"), Outcome::Stored);
  now_ = kStart + std::chrono::hours(24 * 100);
  // On day 100 an age of 90 days puts the cut at day 10. Only "old", last reported on day 0, lies
  // before it, and the call returns the number of rules removed.
  EXPECT_EQ(store->PruneOlderThan(std::chrono::hours(24 * 90)), 1);
  std::vector<std::string> kept;
  for (const RuleReport& report : ListOf(*store)) {
    kept.push_back(report.RuleInfo);
  }
  // The order of the listing is not what is tested here, so the names are sorted before the
  // comparison.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"recent", "reported again"}));
  // Client rows left behind by the removed rule would not show in a listing of rules, so they are
  // counted in the table itself.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_.Path() + "/uploads.sqlite3").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM rule_clients", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), 3);  // a and b of "reported again", c of "recent"
  sqlite3_finalize(statement);
  sqlite3_close(db);
  // A second run at the same time finds nothing left to remove.
  EXPECT_EQ(store->PruneOlderThan(std::chrono::hours(24 * 90)), 0);
}

TEST_F(ClockedStoreTest, PruningForgetsOnlyHoursThatHaveEnded) {
  // With one upload an hour, any further upload by "spammer" is stored only if its window has
  // ended or was forgotten.
  const auto store = Open({.UploadsPerHour = 1});
  ASSERT_EQ(store->Add("first", "spammer"), Outcome::Stored);
  // The rate table is pruned every 256th stored upload; this is the 256th, half an hour
  // into the spammer's hour.
  SetMinute(30);
  // Each upload comes from a client of its own, since a repeated one would be refused by the limit
  // of one. With "first" they make 1 + 255 = 256 stored uploads.
  for (int i = 0; i < 255; ++i) {
    ASSERT_EQ(store->Add("rule" + std::to_string(i), "client" + std::to_string(i)), Outcome::Stored);
  }
  SetMinute(40);
  // Had the pruning at minute 30 dropped the window that began at minute 0, this would be Stored.
  EXPECT_EQ(store->Add("second", "spammer"), Outcome::RateLimited);
  SetMinute(61);
  EXPECT_EQ(store->Add("second", "spammer"), Outcome::Stored);
}

// The real SQLite connection that also records how SQLite plans each statement.
class PlanRecorder final : public SqlConnection {
 public:
  // Takes over the real connection and passes every call on to it, so a store built on the
  // recorder works as it would without it.
  explicit PlanRecorder(std::unique_ptr<SqlConnection> db) : db_(std::move(db)) {}
  Status Run(const std::string& sql, const std::vector<std::string>& params, Rows* rows) override {
    // Statements that begin or end a transaction have no table access to plan. For the others,
    // EXPLAIN QUERY PLAN only describes the statement and does not run it, so the real run below
    // is still the only one that changes data.
    if (recording_ && !sql.starts_with("BEGIN") && sql != "COMMIT" && sql != "ROLLBACK") {
      Rows plan;
      db_->Run("EXPLAIN QUERY PLAN " + sql, params, &plan);
      for (const auto& step : plan) {
        // The last column of a plan row is its readable text, such as "SCAN rules". It stays at
        // the front, where the test looks for it, and the statement follows so that a failure
        // shows which one was to blame.
        plans_.push_back(step.back() + "   <- " + sql);
      }
    }
    return db_->Run(sql, params, rows);
  }
  std::string LastError() const override { return db_->LastError(); }
  Status SetUp() override { return db_->SetUp(); }
  std::string RuleMatch() const override { return db_->RuleMatch(); }
  std::string RuleConflict() const override { return db_->RuleConflict(); }
  std::string BeginWrite() const override { return db_->BeginWrite(); }
  void AllowLongStatements(bool allow) override { db_->AllowLongStatements(allow); }

  // Off at first, so that neither the table setup nor the filling of the store adds plans. The
  // test turns it on just before the uploads it measures.
  bool recording_ = false;
  std::vector<std::string> plans_;

 private:
  std::unique_ptr<SqlConnection> db_;
};

TEST(UploadCostTest, AnUploadReadsNoTableOfRulesWholeAlsoWhenTheStoreIsFull) {
  TempDir dir;
  std::string error;
  auto connection = OpenSqliteConnection(dir.Path() + "/uploads.sqlite3", false, error);
  ASSERT_TRUE(connection) << error;
  auto recorder = std::make_unique<PlanRecorder>(std::move(connection));
  // Taken before the pointer is moved away. The object itself stays where it is, so the reference
  // is good for as long as the store that owns it.
  PlanRecorder& plans = *recorder;
  const auto store = OpenStore(std::move(recorder), error);
  ASSERT_TRUE(store) << error;
  store->SetLimits({.UploadsPerHour = 1000, .MaxRules = 20});
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(store->Add("rule" + std::to_string(i), "10.0.0.1"), Outcome::Stored);
  }
  plans.recording_ = true;
  // The store now holds its 20 rules. These two uploads cover both paths: another report of a
  // known rule, and a new rule that must be refused because of the cap.
  EXPECT_EQ(store->Add("rule3", "10.0.0.2"), Outcome::Stored);
  EXPECT_EQ(store->Add("new", "10.0.0.2"), Outcome::Full);
  // An empty list would let the loop below pass without having checked a plan.
  ASSERT_FALSE(plans.plans_.empty());
  for (const std::string& step : plans.plans_) {
    // In SQLite's plans SCAN means walking through a whole table or index, while SEARCH goes
    // straight to matching rows. A scan here would make each upload slower as the store grows.
    EXPECT_FALSE(step.starts_with("SCAN rules") || step.starts_with("SCAN rule_clients")) << step;
  }
}

TEST(UploadCostTest, TheCapsFollowAnOperatorsDeletions) {
  TempDir dir;
  const std::string path = dir.Path() + "/uploads.sqlite3";
  std::string error;
  const auto store = UploadStore::OpenSqlite(path, error);
  ASSERT_TRUE(store) << error;
  // Both caps are tight enough to be met in turn. After "12345" and "1234" the store holds 2 rules
  // and 9 bytes, so "1" would fit by bytes (10) and is refused by the count alone.
  store->SetLimits({.UploadsPerHour = 1000, .MaxRules = 2, .MaxRuleBytes = 10});
  EXPECT_EQ(store->Add("12345", "a"), Outcome::Stored);
  EXPECT_EQ(store->Add("123456", "a"), Outcome::Full);  // 11 bytes
  EXPECT_EQ(store->Add("1234", "a"), Outcome::Stored);
  EXPECT_EQ(store->Add("1", "a"), Outcome::Full);  // 3 rules
  EXPECT_EQ(store->Add("12345", "b"), Outcome::Stored);
  sqlite3* operatorDb = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &operatorDb), SQLITE_OK);
  // Waits up to five seconds for the lock instead of failing at once if the store is writing.
  sqlite3_busy_timeout(operatorDb, 5000);
  EXPECT_EQ(sqlite3_exec(operatorDb, "DELETE FROM rules WHERE ruleinfo = '12345'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(operatorDb);
  // The deletion leaves one rule of 4 bytes, so "123456" brings the store to exactly 2 rules and
  // 10 bytes. Reaching a cap is allowed, only passing it is not. Totals remembered from before the
  // deletion would refuse this upload.
  EXPECT_EQ(store->Add("123456", "a"), Outcome::Stored);
}

TEST(UploadStoreTest, TextThatIsNoUtf8OrHoldsAZeroByteIsRefusedBeforeTheStore) {
  TempDir dir;
  std::string error;
  const auto store = UploadStore::OpenSqlite(dir.Path() + "/uploads.sqlite3", error);
  ASSERT_TRUE(store) << error;
  // The length 3 is given because a string built from the plain literal would end at its zero
  // byte. The last two are a surrogate encoded as UTF-8, which the standard forbids, and a
  // three-byte character that lacks its last byte.
  for (const std::string& bad :
       {std::string("\xff\xfe"), std::string("a\0b", 3), std::string("\xed\xa0\x80"), std::string("cut \xe7\xaa")}) {
    EXPECT_EQ(store->Add(bad, "a"), Outcome::Invalid);
  }
  EXPECT_EQ(store->Add("窗口标题:广告", "a"), Outcome::Stored);
  // Only the valid text is listed, so none of the refused ones left a row.
  EXPECT_EQ(ListOf(*store).size(), 1u);
}

TEST(FormatUploadLineTest, WritesEveryControlCharacterAndInvalidByteAsAnEscape) {
  struct Case {
    std::string RuleInfo;
    std::string Expected;
  };
  // The counts and times come first and the rule text last, separated by tabs. A tab inside the
  // text is escaped, so it cannot be taken for a separator.
  const std::string prefix = "3\t2\t2016-07-06T09:05:05.123Z\t2016-07-07T10:00:00.000Z\t";
  const Case cases[] = {
      {"窗口标题:广告 类名:X", "窗口标题:广告 类名:X"},
      {"a\tb\r\nc", "a\\tb\\r\\nc"},
      {"C:\\x", "C:\\\\x"},
      {std::string("a\0b", 3), "a\\0b"},
      {"", ""},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"del\x7f bs\x08", "del\\x7f bs\\x08"},
      {"\xc2\x9b"
       "31m",
       "\\u009b31m"},  // C1 control sequence introducer
      {"abc\xe2\x80\xae"
       "gpj.exe",
       "abc\\u202egpj.exe"},  // right-to-left override
      {"bad \xff\xfe end", "bad \\xff\\xfe end"},
      {"cut \xe7\xaa", "cut \\xe7\\xaa"},
      {"over \xc0\xaf long", "over \\xc0\\xaf long"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatUploadLine({c.RuleInfo, 3, 2, "2016-07-06T09:05:05.123Z", "2016-07-07T10:00:00.000Z"}),
              prefix + c.Expected)
        << c.Expected;
  }
}

TEST(FormatUploadLineTest, WritesEveryInvisibleOrLineBreakingCharacterAsAnEscape) {
  const std::pair<const char*, const char*> cases[] = {
      {"\u00AD", "\\u00ad"},
      {"\u034F", "\\u034f"},
      {"\u061C", "\\u061c"},
      {"\u115F", "\\u115f"},
      {"\u180E", "\\u180e"},
      {"\u200B", "\\u200b"},
      {"\u200C", "\\u200c"},
      {"\u200D", "\\u200d"},
      {"\u200E", "\\u200e"},
      {"\u200F", "\\u200f"},
      {"\u2028", "\\u2028"},
      {"\u2029", "\\u2029"},
      {"\u2060", "\\u2060"},
      {"\u2063", "\\u2063"},
      {"\u206F", "\\u206f"},
      {"\u3164", "\\u3164"},
      {"\uFEFF", "\\ufeff"},
      {"\uFFF9", "\\ufff9"},
      {"\U000E0041", "\\U000e0041"},
      // variation selectors, format controls and blanks that look like nothing or a space
      {"\uFE0F", "\\ufe0f"},
      {"\U000E0100", "\\U000e0100"},
      {"\u180B", "\\u180b"},
      {"\u17B4", "\\u17b4"},
      {"\U0001BCA0", "\\U0001bca0"},
      {"\u2800", "\\u2800"},
      {"\u00A0", "\\u00a0"},
      {"\u202F", "\\u202f"},
  };
  const std::string prefix = "1\t1\t\t\t";
  for (const auto& [character, escape] : cases) {
    // Letters on both sides show that only the character itself is replaced and that the text
    // around it is kept.
    EXPECT_EQ(FormatUploadLine({std::string("ad") + character + "x", 1, 1, "", ""}), prefix + "ad" + escape + "x")
        << escape;
  }
  // Their neighbours are ordinary text.
  for (const char* plain : {"\u00AC", "\u200A", "\u2010", "\u2070", "\uFEFE", "窗口"}) {
    EXPECT_EQ(FormatUploadLine({plain, 1, 1, "", ""}), prefix + plain);
  }
}

TEST(UploadStoreTest, AListingWritesNothingAndWaitsForNoWriter) {
  TempDir dir;
  const std::string path = dir.Path() + "/uploads.sqlite3";
  std::string error;
  {
    // The block closes the store before the file is read. SQLite moves a write-ahead log into the
    // main file when the last connection closes, so the bytes compared later include the upload.
    const auto store = UploadStore::OpenSqlite(path, error);
    ASSERT_TRUE(store) << error;
    ASSERT_EQ(store->Add("窗口标题:广告", "10.0.0.1"), UploadStore::Outcome::Stored);
  }
  const auto bytesOf = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytesOf(path);
  ASSERT_FALSE(before.empty());
  // A server that starts meanwhile holds the write lock while it sets up its tables.
  WriteLockHolder writer(path);
  ASSERT_TRUE(writer.Locked());
  // Opened and read while the other connection holds the lock. A listing that tried to set up
  // tables or to write would have to wait or fail here.
  const auto listing = UploadStore::OpenSqliteForListing(path, error);
  ASSERT_TRUE(listing) << error;
  const auto reports = ListOf(*listing);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].RuleInfo, "窗口标题:广告");
  writer.Release();
  // Compared byte for byte, so even a change that leaves the rules alone, such as one to the
  // tables' layout, would be noticed.
  EXPECT_EQ(bytesOf(path), before);
  // A mistyped path must give an error and not leave a new empty database behind.
  EXPECT_FALSE(UploadStore::OpenSqliteForListing(dir.Path() + "/none.sqlite3", error));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/none.sqlite3"));
}

TEST(UploadStoreTest, AListingThatCannotReadTheStoreSaysWhy) {
  TempDir dir;
  const std::string path = dir.Path() + "/uploads.sqlite3";
  std::string error;
  {
    const auto store = UploadStore::OpenSqlite(path, error);
    ASSERT_TRUE(store) << error;
    ASSERT_EQ(store->Add("窗口标题:广告", "10.0.0.1"), UploadStore::Outcome::Stored);
  }
  // A stopped store in a folder the lister cannot write: SQLite cannot make the file it
  // reads a WAL store with. Root writes anywhere, so the listing runs as nobody.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  // The listing needs a process of its own because giving up root cannot be undone, and the parent
  // still has to clean up. The child sends its message through the pipe and its result as the exit
  // code.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeEnds[0]);
    // The group has to change first, since after setuid the process no longer has the right to
    // call setgid. Exit code 2 tells this failure apart from the listing's own result.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(2);
    }
    std::string why;
    const auto listing = UploadStore::OpenSqliteForListing(path, why);
    // Either step may fail, opening or reading, and both put their reason into why.
    const bool listed = listing && listing->List(&why);
    const ssize_t written = write(pipeEnds[1], why.data(), why.size());
    // 0 means the listing worked, 1 that it failed and its reason was sent, 3 that the reason
    // could not be written. _exit skips the destructors and the test framework's exit work, which
    // belong to the parent.
    _exit(listed ? 0 : written >= 0 ? 1 : 3);
  }
  // As long as the parent keeps its own copy of the write end open, read() never reports the end
  // of the data and the loop below would hang.
  close(pipeEnds[1]);
  std::string said;
  char buffer[512];
  // Reads to the end before waiting for the child, so that a long message cannot fill the pipe and
  // block the two on each other.
  for (ssize_t n = 0; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Gives write permission back before the next assertions, which may leave the test early, so
  // that the directory can be emptied again.
  chmod(dir.Path().c_str(), 0700);
  // The exit code has a meaning only if the child ended normally and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 1) << said;
  EXPECT_NE(said.find("cannot be written"), std::string::npos) << said;
  EXPECT_NE(said.find(dir.Path()), std::string::npos) << said;
}

}  // namespace
}  // namespace quellox::server

namespace quellox::server {
namespace {

// Returns the first column of the first row, so it serves for single values such as an id as well
// as for counts. A failed query or an empty result gives -1, which no count can equal.
std::int64_t CountOf(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* statement = nullptr;
  std::int64_t count = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
    count = sqlite3_column_int64(statement, 0);
  }
  // Has to come before sqlite3_close, which refuses to close a connection that still has a
  // statement. Finalizing a null statement does nothing.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return count;
}

// Runs all statements in the text over a short-lived connection, as an operator's tool would, and
// waits up to five seconds if the store is writing.
bool Exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_busy_timeout(db, 5000);
  const bool done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return done;
}

// A store as an earlier version set it up: ids that SQLite hands out again, and a client
// row left behind by an operator's DELETE.
void MakeEarlierStore(const std::string& path) {
  // 'kept' has two reports from x and y. Client row 7 belongs to no rule, so a new rule that was
  // given id 7 would start with a client it never had. A failed assertion here leaves only this
  // helper, and the caller goes on.
  ASSERT_TRUE(Exec(path,
                   "CREATE TABLE rules (id INTEGER PRIMARY KEY, ruleinfo TEXT NOT NULL UNIQUE, "
                   "reports INTEGER NOT NULL, first_seen TEXT NOT NULL, last_seen TEXT NOT NULL);"
                   "CREATE TABLE rule_clients (rule_id INTEGER NOT NULL, client TEXT NOT NULL, "
                   "PRIMARY KEY (rule_id, client));"
                   "INSERT INTO rules VALUES (1, 'kept', 2, '2016-07-06T00:00:00.000Z', '2016-07-06T00:00:00.000Z');"
                   "INSERT INTO rule_clients VALUES (1, 'x'), (1, 'y'), (7, 'orphan');"));
}

// The parameter is true for a file laid out by MakeEarlierStore and false for a store that starts
// without a file.
class DeletedRuleTest : public ::testing::TestWithParam<bool> {};

TEST(UploadCapTest, ClientTablesStayWithinTheirCapsAfter20000UploadsFrom20000Clients) {
  TempDir dir;
  const std::string path = dir.Path() + "/uploads.sqlite3";
  auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1467795600));
  std::string error;
  const auto store = UploadStore::OpenSqlite(path, error, [&now] { return now; });
  ASSERT_TRUE(store) << error;
  // Each client uploads once, so the limit of 30 plays no part. What is tested are the two caps on
  // client rows, for each rule and for open windows.
  store->SetLimits({.UploadsPerHour = 30, .MaxClientsPerRule = 100, .MaxClientWindows = 1000});
  ASSERT_EQ(store->Add("held rule", "2001:db8:ffff:1::/64"), Outcome::Stored);
  int stored = 1;
  int busy = 0;
  std::int64_t mostWindows = 0;
  // 100 new /64s a minute, 200 minutes.
  for (int i = 0; i < 20000; ++i) {
    // The clock moves on before every hundredth upload, and the table is measured at the same
    // moment, so a size that went over the cap only for a while in the middle of the run is seen
    // too.
    if (i % 100 == 0) {
      now += std::chrono::minutes(1);
      mostWindows = std::max(mostWindows, CountOf(path, "SELECT count(*) FROM upload_clients"));
    }
    char client[64];
    // i stays below 65536, so the third group is always 1 and the fourth alone makes each client
    // different.
    std::snprintf(client, sizeof client, "2001:db8:%x:%x::/64", i / 65536 + 1, i % 65536);
    const Outcome outcome = store->Add("held rule", client);
    ASSERT_TRUE(outcome == Outcome::Stored || outcome == Outcome::Busy) << i;
    (outcome == Outcome::Stored ? stored : busy) += 1;
  }
  EXPECT_LE(mostWindows, 1000);
  EXPECT_LE(CountOf(path, "SELECT count(*) FROM upload_clients"), 1000);
  // The rule keeps 100 client rows at most, yet the next check expects its report count to include
  // every stored upload. Reaching the client cap therefore refuses nothing.
  EXPECT_EQ(CountOf(path, "SELECT count(*) FROM rule_clients"), 100);
  EXPECT_EQ(CountOf(path, "SELECT reports FROM rules"), stored);
  // A client table full of open hours turns new clients away, and only until those hours
  // end: each of the three hours that ended took a table's worth again.
  EXPECT_GT(busy, 0);
  EXPECT_GE(stored, 3 * 1000);
}

TEST_P(DeletedRuleTest, ARuleAddedAfterADeleteInheritsNoneOfTheDeletedRulesClients) {
  TempDir dir;
  const std::string path = dir.Path() + "/uploads.sqlite3";
  if (GetParam()) {
    MakeEarlierStore(path);
  }
  std::string error;
  const auto store = UploadStore::OpenSqlite(path, error);
  ASSERT_TRUE(store) << error;
  store->SetLimits({.UploadsPerHour = 1000});
  for (const char* client : {"a", "b", "c", "d", "e", "f"}) {
    ASSERT_EQ(store->Add("deleted later", client), UploadStore::Outcome::Stored);
  }
  // Read before the deletion, since afterwards the id cannot be looked up any more.
  const std::int64_t deletedId = CountOf(path, "SELECT id FROM rules WHERE ruleinfo = 'deleted later'");
  // The operator's DELETE of the newest rule: SQLite would give its id to the next one.
  ASSERT_TRUE(Exec(path, "DELETE FROM rules WHERE ruleinfo = 'deleted later'"));
  // The deletion came from another connection and the store was not called since, yet no client
  // row may be left without its rule. For the earlier store this includes row 7.
  EXPECT_EQ(CountOf(path, "SELECT count(*) FROM rule_clients WHERE rule_id NOT IN (SELECT id FROM rules)"), 0);
  ASSERT_EQ(store->Add("new rule", "g"), UploadStore::Outcome::Stored);
  // A greater id shows that the deleted one was not handed out again, so rows still tied to the
  // old id could not attach themselves to the new rule.
  EXPECT_GT(CountOf(path, "SELECT id FROM rules WHERE ruleinfo = 'new rule'"), deletedId);
  for (const RuleReport& report : ListOf(*store)) {
    // 'kept' still has x and y, and "new rule" has only g. Had it taken over the six clients of
    // the deleted rule, it would show 7.
    EXPECT_EQ(report.Clients, report.RuleInfo == "kept" ? 2 : 1) << report.RuleInfo;
  }
  EXPECT_EQ(CountOf(path, "SELECT count(*) FROM rules"), GetParam() ? 2 : 1);
}

// Runs the test once for each kind of store and names the runs by it instead of by an index.
INSTANTIATE_TEST_SUITE_P(FreshAndEarlierStores, DeletedRuleTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "StoreOfAnEarlierVersion" : "NewStore"; });

}  // namespace
}  // namespace quellox::server
