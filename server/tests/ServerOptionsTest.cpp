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
  const auto options = ParseServerOptions({"--address", "0.0.0.0", "--port", "9000", "--data-dir", "/srv/q",
                                           "--latest-builddate", "170101", "--latest-version", "3.02", "--whatsnew",
                                           "新功能", "--downpage", "http://d/", "--public-url", "http://q.example"},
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
                      std::vector<std::string>{"--verbose", "1"}));

}  // namespace
}  // namespace quellox::server
