#include <gtest/gtest.h>
#include <sqlite3.h>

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

TEST(UploadStoreTest, UploadWaitsOutABusyDatabaseAndIsKept) {
  TempDir dir;
  const std::string path = dir.Path() + "/uploads.sqlite3";
  std::string error;
  const auto store = UploadStore::Open(path, error);
  ASSERT_TRUE(store) << error;
  WriteLockHolder holder(path);
  ASSERT_TRUE(holder.Locked());

  // Held longer than SQLite's own busy wait, so the store has to try again itself.
  auto added = std::async(std::launch::async, [&store] { return store->Add("rule", "10.0.0.1"); });
  EXPECT_EQ(added.wait_for(std::chrono::milliseconds(2300)), std::future_status::timeout);
  holder.Release();
  EXPECT_TRUE(added.get());
  const auto stored = store->All();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].RuleInfo, "rule");
  EXPECT_EQ(stored[0].Client, "10.0.0.1");
}

TEST(UploadStoreTest, OpenFailsForADirectoryThatDoesNotExist) {
  std::string error;
  EXPECT_FALSE(UploadStore::Open("/nonexistent-dir/quellox/uploads.sqlite3", error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace quellox::server

namespace quellox::server {
namespace {

TEST(FormatUploadLineTest, SeparatesFieldsByTabsAndEscapesWhatWouldBreakTheLine) {
  struct Case {
    std::string RuleInfo;
    std::string Expected;
  };
  const Case cases[] = {
      {"窗口标题:广告 类名:X", "2016-07-06T09:05:05.123Z\t127.0.0.1\t窗口标题:广告 类名:X"},
      {"a\tb\r\nc", "2016-07-06T09:05:05.123Z\t127.0.0.1\ta\\tb\\r\\nc"},
      {"C:\\x", "2016-07-06T09:05:05.123Z\t127.0.0.1\tC:\\\\x"},
      {std::string("a\0b", 3), "2016-07-06T09:05:05.123Z\t127.0.0.1\ta\\0b"},
      {"", "2016-07-06T09:05:05.123Z\t127.0.0.1\t"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatUploadLine({"2016-07-06T09:05:05.123Z", "127.0.0.1", c.RuleInfo}), c.Expected);
  }
}

}  // namespace
}  // namespace quellox::server
