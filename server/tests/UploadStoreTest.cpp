#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "ServerFixture.h"
#include "UploadStore.h"

namespace quellox::server {
namespace {

// Another process's connection that holds the write lock.
class WriteLockHolder {
 public:
  explicit WriteLockHolder(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    locked_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~WriteLockHolder() {
    Release();
    sqlite3_close(db_);
  }
  WriteLockHolder(const WriteLockHolder&) = delete;
  WriteLockHolder& operator=(const WriteLockHolder&) = delete;
  bool Locked() const { return locked_; }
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
  RunningServer server(options);
  WriteLockHolder holder(dir.Path() + "/uploads.sqlite3");
  ASSERT_TRUE(holder.Locked());

  // More waiting uploads than there are workers.
  std::vector<std::future<std::pair<int, std::chrono::milliseconds>>> uploads;
  for (int i = 0; i < 2 * kWorkerThreads; ++i) {
    uploads.push_back(std::async(std::launch::async, [&server, i] {
      auto client = server.Client();
      const auto start = std::chrono::steady_clock::now();
      const auto result = client.Get(("/checknew.php?act=uploadrule&ruleinfo=r" + std::to_string(i)).c_str());
      return std::make_pair(result ? result->status : 0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                             std::chrono::steady_clock::now() - start));
    }));
  }
  int checks = 0;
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
  EXPECT_GT(checks, 0);
  std::chrono::milliseconds slowest{0};
  for (auto& upload : uploads) {
    const auto [status, took] = upload.get();
    EXPECT_EQ(status, 503);
    slowest = std::max(slowest, took);
  }
  // The store gives up after UploadStore::kMaxWait (under 1 s). The bound only has to
  // catch a retry loop like the old one, which held an upload for 30 s; a tighter one
  // fails on a loaded machine, where the threads themselves wait for a core.
  EXPECT_LT(slowest, std::chrono::milliseconds(10000));
  holder.Release();
  EXPECT_TRUE(ListOf(server.Uploads()).empty());
  auto client = server.Client();
  EXPECT_EQ(client.Get("/checknew.php?act=uploadrule&ruleinfo=after")->status, 200);
}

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

TEST(FormatUploadLineTest, WritesEveryControlCharacterAndInvalidByteAsAnEscape) {
  struct Case {
    std::string RuleInfo;
    std::string Expected;
  };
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

}  // namespace
}  // namespace quellox::server
