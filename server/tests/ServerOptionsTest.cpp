#include <gtest/gtest.h>

#include "ServerOptions.h"

namespace quellox::server {
namespace {

TEST(ServerOptionsTest, DefaultsServeLocallyOnPort8765) {
  std::string error;
  const auto options = ParseServerOptions({}, error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->Address, "127.0.0.1");
  EXPECT_EQ(options->Port, 8765);
}

TEST(ServerOptionsTest, ReadsEveryOption) {
  std::string error;
  const auto options =
      ParseServerOptions({"--address", "0.0.0.0", "--port", "9000", "--data-dir", "/srv/q", "--latest-builddate",
                          "170101", "--latest-version", "3.02", "--whatsnew", "新功能", "--downpage", "http://d/",
                          "--public-url", "http://q.example", "--no-front"},
                         error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->Address, "0.0.0.0");
  EXPECT_EQ(options->Port, 9000);
  EXPECT_EQ(options->DataDir, "/srv/q");
  EXPECT_EQ(options->LatestBuildDate, 170101);
  EXPECT_EQ(options->LatestVersion, "3.02");
  EXPECT_EQ(options->Whatsnew, "新功能");
  EXPECT_EQ(options->Downpage, "http://d/");
  EXPECT_EQ(options->PublicUrl, "http://q.example/");
}

TEST(ServerOptionsTest, ListUploadsTakesNoValue) {
  std::string error;
  const auto options = ParseServerOptions({"--list-uploads", "--data-dir", "/srv/q"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_TRUE(options->ListUploads);
  EXPECT_EQ(options->DataDir, "/srv/q");
  EXPECT_FALSE(ParseServerOptions({}, error)->ListUploads);
}

TEST(ServerOptionsTest, APublicAddressNeedsThePublicUrlALoopbackOneNamesItself) {
  std::string error;
  EXPECT_FALSE(ParseServerOptions({"--address", "0.0.0.0"}, error));
  EXPECT_NE(error.find("--public-url"), std::string::npos) << error;
  EXPECT_FALSE(ParseServerOptions({"--address", "192.0.2.7", "--port", "80"}, error));
  ASSERT_TRUE(ParseServerOptions({"--address", "0.0.0.0", "--public-url", "https://q.example/u", "--no-front"}, error));
  EXPECT_EQ(BaseUrlOf(*ParseServerOptions({"--address", "0.0.0.0", "--public-url", "https://q.example/u", "--no-front"},
                                          error),
                      80),
            "https://q.example/u/");
  // Listing or publishing serves nothing.
  EXPECT_TRUE(ParseServerOptions({"--address", "0.0.0.0", "--list-uploads"}, error));

  EXPECT_EQ(BaseUrlOf(*ParseServerOptions({}, error), 8765), "http://127.0.0.1:8765/");
  EXPECT_EQ(BaseUrlOf(*ParseServerOptions({"--address", "127.0.0.2"}, error), 9000), "http://127.0.0.2:9000/");
  EXPECT_EQ(BaseUrlOf(*ParseServerOptions({"--address", "::1"}, error), 9000), "http://[::1]:9000/");
  EXPECT_EQ(BaseUrlOf(*ParseServerOptions({"--address", "localhost"}, error), 9000), "http://localhost:9000/");
}

TEST(ServerOptionsTest, ReadsTheUploadAndStoreOptions) {
  std::string error;
  const auto options =
      ParseServerOptions({"--postgres", "host=/run/pg dbname=q", "--trusted-proxy", "127.0.0.1", "--trusted-proxy",
                          "203.0.113.0/24", "--uploads-per-hour", "5", "--max-rules", "10", "--max-rules-per-network",
                          "7", "--workers", "4", "--access-log", "/var/log/q.log", "--publish", "new.txt"},
                         error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->Postgres, "host=/run/pg dbname=q");
  EXPECT_EQ(options->TrustedProxy, "127.0.0.1,203.0.113.0/24");
  EXPECT_EQ(options->MaxRulesPerNetwork, 7);
  EXPECT_EQ(options->Workers, 4);
  EXPECT_EQ(options->AccessLog, "/var/log/q.log");
  EXPECT_EQ(options->UploadsPerHour, 5);
  EXPECT_EQ(options->MaxRules, 10);
  EXPECT_EQ(options->Publish, "new.txt");
}

TEST(ServerOptionsTest, ReadsTheSigningOptions) {
  std::string error;
  const auto publish = ParseServerOptions({"--publish", "new.txt", "--signing-key", "/keys/signing-key.pem"}, error);
  ASSERT_TRUE(publish) << error;
  EXPECT_EQ(publish->SigningKey, "/keys/signing-key.pem");
  // Making a key serves nothing, wherever the server would listen.
  const auto makeKey = ParseServerOptions({"--address", "0.0.0.0", "--make-key", "/keys"}, error);
  ASSERT_TRUE(makeKey) << error;
  EXPECT_EQ(makeKey->MakeKey, "/keys");
  // A key without a publish would sign nothing.
  EXPECT_FALSE(ParseServerOptions({"--signing-key", "/keys/signing-key.pem"}, error));
  EXPECT_NE(error.find("--publish"), std::string::npos) << error;
}

class BadServerOptionsTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadServerOptionsTest, AreRefusedWithAReason) {
  std::string error;
  EXPECT_FALSE(ParseServerOptions(GetParam(), error));
  EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, BadServerOptionsTest,
    ::testing::Values(std::vector<std::string>{"--port"}, std::vector<std::string>{"--port", "70000"},
                      std::vector<std::string>{"--port", "80x"}, std::vector<std::string>{"--latest-builddate", "-1"},
                      std::vector<std::string>{"--whatsnew", "a;b"}, std::vector<std::string>{"--downpage", "a\nb"},
                      std::vector<std::string>{"--whatsnew", "x downpage=http://evil.example/"},
                      std::vector<std::string>{"--latest-version", "3=4"},
                      std::vector<std::string>{"--downpage", "http://d/?whatsnew=x"},
                      std::vector<std::string>{"--public-url", "http://q/?a=b"},
                      std::vector<std::string>{"--uploads-per-hour", "-1"},
                      std::vector<std::string>{"--max-rules", "x"}, std::vector<std::string>{"--verbose", "1"},
                      std::vector<std::string>{"--workers", "0"}, std::vector<std::string>{"--workers", "257"},
                      std::vector<std::string>{"--trusted-proxy", "10.0.0.0/33"},
                      std::vector<std::string>{"--trusted-proxy", "proxy.example"},
                      std::vector<std::string>{"--max-rules-per-network", "-1"}));

TEST(ServerOptionsTest, ServingClientsDirectlyMustBeAskedFor) {
  struct Case {
    std::vector<std::string> Args;
    bool Taken;
  };
  for (const Case& test : {
           Case{{"--address", "0.0.0.0", "--public-url", "https://q.example/"}, false},
           Case{{"--address", "::", "--public-url", "https://q.example/"}, false},
           Case{{"--address", "192.0.2.7", "--public-url", "https://q.example/"}, false},
           Case{{"--address", "0.0.0.0", "--public-url", "https://q.example/", "--no-front"}, true},
           Case{{"--address", "127.0.0.1"}, true},
           Case{{"--address", "::1"}, true},
           Case{{"--address", "0.0.0.0", "--list-uploads"}, true},
       }) {
    std::string error;
    const auto options = ParseServerOptions(test.Args, error);
    EXPECT_EQ(options.has_value(), test.Taken) << test.Args[1] << ": " << error;
    if (!test.Taken) {
      EXPECT_NE(error.find("--no-front"), std::string::npos) << error;
    }
  }
}

TEST(ServerOptionsTest, TheListeningAddressIsPrintedAsAUrl) {
  EXPECT_EQ(ListeningUrl("127.0.0.1", 8765), "http://127.0.0.1:8765/");
  EXPECT_EQ(ListeningUrl("::", 56083), "http://[::]:56083/");
  EXPECT_EQ(ListeningUrl("::1", 80), "http://[::1]:80/");
}

TEST(ServerOptionsTest, ReadsTheRetentionOfUploads) {
  std::string error;
  for (const auto& [args, days] :
       std::vector<std::pair<std::vector<std::string>, int>>{{{"--prune-uploads"}, 90},
                                                             {{"--prune-uploads", "--older-than", "30d"}, 30},
                                                             {{"--prune-uploads", "--older-than", "7"}, 7}}) {
    const auto options = ParseServerOptions(args, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->PruneUploads);
    EXPECT_EQ(options->PruneUploadsDays, days);
  }
  EXPECT_FALSE(ParseServerOptions({"--prune-uploads", "--older-than", "0d"}, error));
  EXPECT_FALSE(ParseServerOptions({"--prune-uploads", "--older-than", "3w"}, error));
}

}  // namespace
}  // namespace quellox::server
