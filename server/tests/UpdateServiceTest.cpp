#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ServerFixture.h"

namespace quellox::server {
namespace {

class UpdateServiceTest : public ::testing::Test {
 protected:
  UpdateServiceTest() {
    WriteFile(dataDir_.Path() + "/PublicData.txt",
              "\xEF\xBB\xBF"
              "160801\r\nad|cls|1*1|x.exe|0|0|0|0\r\n");
  }

  ServerOptions Options() const {
    ServerOptions options;
    options.DataDir = dataDir_.Path();
    options.LatestBuildDate = 170101;
    options.LatestVersion = "3.02";
    options.Whatsnew = "修正若干问题";
    options.Downpage = "http://example.invalid/download";
    return options;
  }

  // Status and body of a GET; status 0 when the request failed.
  std::pair<int, std::string> Get(const std::string& path) {
    auto client = server_.Client();
    const auto result = client.Get(path.c_str());
    if (!result) {
      return {0, ""};
    }
    return {result->status, result->body};
  }

  TempDir dataDir_;
  RunningServer server_{Options()};
};

TEST_F(UpdateServiceTest, SoftwareCheckNamesTheNewerVersionOnlyToOlderBuilds) {
  EXPECT_EQ(Get("/checknew.php?act=chknew&builddate=160706"),
            std::make_pair(200, std::string("shouldupdate=1;version=3.02;whatsnew=修正若干问题;"
                                            "downpage=http://example.invalid/download;")));
  EXPECT_EQ(Get("/checknew.php?act=chknew&builddate=170101"), std::make_pair(200, std::string("shouldupdate=0;")));
  EXPECT_EQ(Get("/checknew.php?act=chknew&builddate=170102"), std::make_pair(200, std::string("shouldupdate=0;")));
}

TEST_F(UpdateServiceTest, DatabaseCheckPointsOlderClientsAtTheDatabaseItServes) {
  const std::string url = "http://127.0.0.1:" + std::to_string(server_.Port()) + "/PublicData.txt";
  EXPECT_EQ(Get("/checknew.php?act=chklib&builddate=160706"),
            std::make_pair(200, "shouldupdate=1;addatabase=" + url + ";"));
  EXPECT_EQ(Get("/checknew.php?act=chklib&builddate=160801"), std::make_pair(200, std::string("shouldupdate=0;")));
  EXPECT_EQ(Get("/PublicData.txt"), std::make_pair(200, std::string("\xEF\xBB\xBF"
                                                                    "160801\r\nad|cls|1*1|x.exe|0|0|0|0\r\n")));
}

TEST_F(UpdateServiceTest, WithoutAUsableDatabaseTheCheckFailsInsteadOfGuessing) {
  WriteFile(dataDir_.Path() + "/PublicData.txt", "not a date\r\n");
  EXPECT_EQ(Get("/checknew.php?act=chklib&builddate=1").first, 503);
  std::filesystem::remove(dataDir_.Path() + "/PublicData.txt");
  EXPECT_EQ(Get("/checknew.php?act=chklib&builddate=1").first, 503);
  EXPECT_EQ(Get("/PublicData.txt").first, 404);
}

TEST_F(UpdateServiceTest, UploadStoresTheDecodedDescriptionWithTimeAndSender) {
  const auto [status, body] =
      Get("/checknew.php?act=uploadrule&ruleinfo=%E7%AA%97%E5%8F%A3%E6%A0%87%E9%A2%98%3Aa+b%2Bc%7C");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "已收到");
  const auto stored = server_.Uploads().All();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].RuleInfo, "窗口标题:a b+c|");
  EXPECT_EQ(stored[0].Client, "127.0.0.1");
  // 2016-07-06T09:05:05.123Z
  ASSERT_EQ(stored[0].ReceivedUtc.size(), 24u);
  EXPECT_EQ(stored[0].ReceivedUtc[10], 'T');
  EXPECT_EQ(stored[0].ReceivedUtc.back(), 'Z');
}

TEST_F(UpdateServiceTest, RootPageIsServed) {
  const auto [status, body] = Get("/");
  EXPECT_EQ(status, 200);
  EXPECT_NE(body.find("Quellox"), std::string::npos);
}

class BadRequestTest : public UpdateServiceTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(BadRequestTest, IsRefusedAndNothingIsStored) {
  const int status = Get(GetParam()).first;
  EXPECT_GE(status, 400);
  EXPECT_LT(status, 500);
  EXPECT_TRUE(server_.Uploads().All().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, BadRequestTest,
    ::testing::Values("/checknew.php", "/checknew.php?act=nothing&builddate=1", "/checknew.php?act=chknew",
                      "/checknew.php?act=chknew&builddate=", "/checknew.php?act=chknew&builddate=abc",
                      "/checknew.php?act=chklib&builddate=16x", "/checknew.php?act=chklib&builddate=99999999999",
                      "/checknew.php?act=uploadrule", "/checknew.php?act=uploadrule&ruleinfo=",
                      "/checknew.php?act=uploadrule&ruleinfo=" + std::string(kMaxRuleInfoBytes + 1, 'a'),
                      "/checknew.php?act=uploadrule&ruleinfo=" + std::string(9000, 'a')));

TEST_F(UpdateServiceTest, UploadOfTheLongestAllowedDescriptionIsStored) {
  EXPECT_EQ(Get("/checknew.php?act=uploadrule&ruleinfo=" + std::string(kMaxRuleInfoBytes, 'a')).first, 200);
  EXPECT_EQ(server_.Uploads().All().size(), 1u);
}

TEST_F(UpdateServiceTest, BurstOfUploadsFromManyClientsIsAllStored) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 125;
  std::vector<std::thread> senders;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([this, t, &failures] {
      auto client = server_.Client();
      for (int i = 0; i < kPerThread; ++i) {
        const std::string path =
            "/checknew.php?act=uploadrule&ruleinfo=rule-" + std::to_string(t) + "-" + std::to_string(i);
        const auto result = client.Get(path.c_str());
        if (!result || result->status != 200) {
          ++failures;
        }
      }
    });
  }
  for (auto& sender : senders) {
    sender.join();
  }
  EXPECT_EQ(failures.load(), 0);
  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      expected.insert("rule-" + std::to_string(t) + "-" + std::to_string(i));
    }
  }
  std::multiset<std::string> stored;
  for (const auto& upload : server_.Uploads().All()) {
    stored.insert(upload.RuleInfo);
  }
  EXPECT_EQ(stored, std::multiset<std::string>(expected.begin(), expected.end()));
}

}  // namespace
}  // namespace quellox::server
