#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <zlib.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ClientAddress.h"
#include "HttpCaching.h"
#include "ServerFixture.h"
#include "online/HttpText.h"

namespace quellox::server {
namespace {

ServerOptions OptionsFor(const TempDir& dataDir) {
  ServerOptions options;
  options.DataDir = dataDir.Path();
  options.LatestBuildDate = 170101;
  options.LatestVersion = "3.02";
  options.Whatsnew = "修正若干问题";
  options.Downpage = "http://example.invalid/download";
  return options;
}

// A server on its own data folder, which serves kServedDatabase.
class UpdateServiceTest : public ::testing::Test {
 protected:
  UpdateServiceTest() { WriteFile(dataDir_.Path() + "/PublicData.txt", kServedDatabase); }

  // Status and body of a GET; status 0 when the request failed.
  std::pair<int, std::string> Get(const std::string& path, const httplib::Headers& headers = {}) {
    auto client = server_.Client();
    const auto result = client.Get(path.c_str(), headers);
    if (!result) {
      return {0, ""};
    }
    return {result->status, result->body};
  }

  TempDir dataDir_;
  RunningServer server_{OptionsFor(dataDir_)};
};

TEST_F(UpdateServiceTest, SoftwareCheckNamesTheNewerVersionOnlyToOlderBuilds) {
  EXPECT_EQ(Get("/checknew.php?act=chknew&builddate=160706"),
            std::make_pair(200, std::string("shouldupdate=1;downpage=http://example.invalid/download;"
                                            "version=3.02;whatsnew=修正若干问题;")));
  EXPECT_EQ(Get("/checknew.php?act=chknew&builddate=170101"), std::make_pair(200, std::string("shouldupdate=0;")));
  EXPECT_EQ(Get("/checknew.php?act=chknew&builddate=170102"), std::make_pair(200, std::string("shouldupdate=0;")));
}

TEST_F(UpdateServiceTest, DatabaseCheckPointsOlderClientsAtTheDatabaseItServes) {
  const std::string url = server_.BaseUrl() + "PublicData.txt";
  EXPECT_EQ(Get("/checknew.php?act=chklib&builddate=160706"),
            std::make_pair(200, "shouldupdate=1;addatabase=" + url + ";"));
  EXPECT_EQ(Get("/checknew.php?act=chklib&builddate=160801"), std::make_pair(200, std::string("shouldupdate=0;")));
  EXPECT_EQ(Get("/PublicData.txt"), std::make_pair(200, std::string(kServedDatabase)));
}

TEST_F(UpdateServiceTest, DatabaseLinkNeverFollowsTheRequestsHost) {
  const auto [status, body] =
      Get("/checknew.php?act=chklib&builddate=1", {{"Host", "evil.example"}, {"X-Forwarded-Host", "evil.example"}});
  EXPECT_EQ(status, 200);
  EXPECT_EQ(GetReplyField(body, "addatabase"), server_.BaseUrl() + "PublicData.txt");
}

TEST_F(UpdateServiceTest, WithoutAUsableDatabaseTheCheckFailsInsteadOfGuessing) {
  WriteFile(dataDir_.Path() + "/PublicData.txt", "not a date\r\n");
  EXPECT_EQ(Get("/checknew.php?act=chklib&builddate=1").first, 503);
  std::filesystem::remove(dataDir_.Path() + "/PublicData.txt");
  EXPECT_EQ(Get("/checknew.php?act=chklib&builddate=1").first, 503);
  EXPECT_EQ(Get("/PublicData.txt").first, 404);
}

TEST_F(UpdateServiceTest, UploadIsStoredWithItsFirstReportAndClient) {
  const auto [status, body] =
      Get("/checknew.php?act=uploadrule&ruleinfo=%E7%AA%97%E5%8F%A3%E6%A0%87%E9%A2%98%3Aa+b%2Bc%7C");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "已收到");
  const auto stored = ListOf(server_.Uploads());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].RuleInfo, "窗口标题:a b+c|");
  EXPECT_EQ(stored[0].Reports, 1);
  EXPECT_EQ(stored[0].Clients, 1);
  // 2016-07-06T09:05:05.123Z
  ASSERT_EQ(stored[0].FirstSeenUtc.size(), 24u);
  EXPECT_EQ(stored[0].FirstSeenUtc[10], 'T');
  EXPECT_EQ(stored[0].FirstSeenUtc.back(), 'Z');
  EXPECT_EQ(stored[0].LastSeenUtc, stored[0].FirstSeenUtc);
}

TEST_F(UpdateServiceTest, PagesAreServedAndTheAuthorLinkLeadsToOne) {
  const auto root = Get("/");
  EXPECT_EQ(root.first, 200);
  EXPECT_NE(root.second.find("Quellox"), std::string::npos);
  const auto author = Get("/author");
  EXPECT_EQ(author.first, 200);
  EXPECT_NE(author.second.find("Quellox 团队"), std::string::npos);
  // The program's default author link is a page of the default server.
  const std::string defaultAuthorPage = QUELLOX_AUTHOR_PAGE;
  const std::string defaultServer = QUELLOX_UPDATE_BASE_URL;
  ASSERT_TRUE(defaultAuthorPage.starts_with(defaultServer)) << defaultAuthorPage;
  EXPECT_EQ(Get("/" + defaultAuthorPage.substr(defaultServer.size())).first, 200);
}

class BadRequestTest : public UpdateServiceTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(BadRequestTest, IsRefusedAndNothingIsStored) {
  const int status = Get(GetParam()).first;
  EXPECT_GE(status, 400);
  EXPECT_LT(status, 500);
  EXPECT_TRUE(ListOf(server_.Uploads()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, BadRequestTest,
    ::testing::Values("/checknew.php", "/checknew.php?act=nothing&builddate=1", "/checknew.php?act=chknew",
                      "/checknew.php?act=chknew&builddate=", "/checknew.php?act=chknew&builddate=abc",
                      "/checknew.php?act=chklib&builddate=16x", "/checknew.php?act=chklib&builddate=99999999999",
                      "/checknew.php?act=uploadrule", "/checknew.php?act=uploadrule&ruleinfo=",
                      "/checknew.php?act=uploadrule&ruleinfo=" + std::string(kMaxRuleInfoBytes + 1, 'a'),
                      "/checknew.php?act=uploadrule&ruleinfo=" + std::string(9000, 'a'),
                      "/checknew.php?act=uploadrule&ruleinfo=%FF%FEab", "/checknew.php?act=uploadrule&ruleinfo=a%00b"));

TEST_F(UpdateServiceTest, UploadOfTheLongestAllowedDescriptionIsStored) {
  EXPECT_EQ(Get("/checknew.php?act=uploadrule&ruleinfo=" + std::string(kMaxRuleInfoBytes, 'a')).first, 200);
  EXPECT_EQ(ListOf(server_.Uploads()).size(), 1u);
}

TEST_F(UpdateServiceTest, RequestWithABodyIsRefusedUnreadAndTheConnectionClosed) {
  auto client = server_.Client();
  const auto result = client.Post("/checknew.php?act=uploadrule&ruleinfo=x", std::string(100000, 'a'), "text/plain");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 413);
  EXPECT_EQ(result->get_header_value("Connection"), "close");
  EXPECT_TRUE(ListOf(server_.Uploads()).empty());
}

TEST_F(UpdateServiceTest, ConditionalGetOfTheDatabaseAnswers304UntilItChanges) {
  auto client = server_.Client();
  const auto first = client.Get("/PublicData.txt");
  ASSERT_TRUE(first);
  const std::string etag = first->get_header_value("ETag");
  const std::string lastModified = first->get_header_value("Last-Modified");
  ASSERT_FALSE(etag.empty());
  ASSERT_FALSE(lastModified.empty());
  EXPECT_EQ(first->get_header_value("Cache-Control"), "public, no-cache");

  for (const std::string& condition : {"If-None-Match: " + etag + "\r\n", "If-None-Match: \"other\", " + etag + "\r\n",
                                       "If-Modified-Since: " + lastModified + "\r\n"}) {
    const RawReply again = RawGet(server_.Port(), "/PublicData.txt", condition);
    EXPECT_EQ(again.Status, 304) << condition;
    EXPECT_EQ(again.Rest, "") << condition;
    EXPECT_EQ(again.Header("ETag"), etag);
    // A shared cache refreshes its copy's fields from a 304: a length there must be the
    // copy's, or the cache serves that many bytes of it.
    const std::string length = again.Header("Content-Length");
    EXPECT_TRUE(length.empty() || length == std::to_string(first->body.size())) << condition << length;
  }
  const auto other = client.Get("/PublicData.txt", {{"If-None-Match", "\"other\""}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  EXPECT_EQ(other->body, kServedDatabase);

  WriteFile(dataDir_.Path() + "/PublicData.txt", "160901\r\n");
  const auto changed = client.Get("/PublicData.txt", {{"If-None-Match", etag}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, "160901\r\n");
  EXPECT_NE(changed->get_header_value("ETag"), etag);
}

TEST_F(UpdateServiceTest, ManyRangesAreServedAsTheWholeFileAndOneAsItsPart) {
  auto client = server_.Client();
  std::string ranges = "bytes=0-";
  for (int i = 0; i < 500; ++i) {
    ranges += ",0-";
  }
  const auto many = client.Get("/PublicData.txt", {{"Range", ranges}});
  ASSERT_TRUE(many);
  EXPECT_EQ(many->status, 200);
  EXPECT_EQ(many->body, kServedDatabase);
  const auto one = client.Get("/PublicData.txt", {{"Range", "bytes=3-8"}});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->status, 206);
  EXPECT_EQ(one->body, "160801");
}

struct RangeCase {
  const char* Name;
  std::string Path;
  httplib::Headers Headers;  // "{etag}" and "{date}" stand for the served file's validators
  int Status;
  std::string Body;  // "{whole}" for the whole served file
};

class RangeTest : public UpdateServiceTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeTest, OnlyTheCurrentDatabaseIsServedInParts) {
  auto client = server_.Client();
  const auto plain = client.Get("/PublicData.txt");
  ASSERT_TRUE(plain);
  const auto fill = [&](std::string text) {
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{etag}", plain->get_header_value("ETag")},
                                      {"{date}", plain->get_header_value("Last-Modified")},
                                      {"{whole}", kServedDatabase}}) {
      if (const auto at = text.find(mark); at != std::string::npos) {
        text.replace(at, mark.size(), value);
      }
    }
    return text;
  };
  httplib::Headers headers;
  for (const auto& [name, value] : GetParam().Headers) {
    headers.emplace(name, fill(value));
  }
  const auto result = client.Get(GetParam().Path.c_str(), headers);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, GetParam().Status);
  EXPECT_EQ(result->body, fill(GetParam().Body));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RangeTest,
    ::testing::Values(
        RangeCase{"OneRange", "/PublicData.txt", {{"Range", "bytes=3-8"}}, 206, "160801"},
        RangeCase{
            "IfRangeCurrentTag", "/PublicData.txt", {{"Range", "bytes=3-8"}, {"If-Range", "{etag}"}}, 206, "160801"},
        RangeCase{
            "IfRangeStaleTag", "/PublicData.txt", {{"Range", "bytes=3-8"}, {"If-Range", "\"0-1\""}}, 200, "{whole}"},
        RangeCase{
            "IfRangeWeakTag", "/PublicData.txt", {{"Range", "bytes=3-8"}, {"If-Range", "W/{etag}"}}, 200, "{whole}"},
        RangeCase{
            "IfRangeCurrentDate", "/PublicData.txt", {{"Range", "bytes=3-8"}, {"If-Range", "{date}"}}, 206, "160801"},
        RangeCase{"IfRangeStaleDate",
                  "/PublicData.txt",
                  {{"Range", "bytes=3-8"}, {"If-Range", "Mon, 01 Jan 2001 00:00:00 GMT"}},
                  200,
                  "{whole}"},
        RangeCase{"UnknownUnit", "/PublicData.txt", {{"Range", "lines=0-1"}}, 200, "{whole}"},
        RangeCase{"IllFormed", "/PublicData.txt", {{"Range", "bytes=x-y"}}, 200, "{whole}"},
        RangeCase{"Unsatisfiable", "/PublicData.txt", {{"Range", "bytes=500-600"}}, 416, ""},
        RangeCase{"ErrorAnswer", "/checknew.php?act=nothing", {{"Range", "bytes=0-2"}}, 400, "unknown act\n"},
        RangeCase{"CheckReply",
                  "/checknew.php?act=chklib&builddate=160801",
                  {{"Range", "bytes=0-2"}},
                  200,
                  "shouldupdate=0;"},
        RangeCase{"CheckReplyUnknownUnit",
                  "/checknew.php?act=chklib&builddate=160801",
                  {{"Range", "lines=0-1"}},
                  200,
                  "shouldupdate=0;"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(UpdateServiceTest, AnUnsatisfiableRangeSaysTheLengthOfTheFile) {
  const std::string length = std::to_string(std::string(kServedDatabase).size());
  for (const char* range : {"bytes=500-600", "bytes=37-", "bytes=-0"}) {
    const RawReply reply = RawGet(server_.Port(), "/PublicData.txt", std::string("Range: ") + range + "\r\n");
    EXPECT_EQ(reply.Status, 416) << range;
    EXPECT_EQ(reply.Header("Content-Range"), "bytes */" + length) << range;
    EXPECT_EQ(reply.Rest, "") << range;
  }
}

TEST_F(UpdateServiceTest, LastModifiedIsNeverAheadOfTheReplysDate) {
  // Publishes within one second each move the next version's time a second on.
  const timespec ahead[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 30, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dataDir_.Path() + "/PublicData.txt").c_str(), ahead, 0), 0);
  const RawReply reply = RawGet(server_.Port(), "/PublicData.txt");
  ASSERT_EQ(reply.Status, 200);
  const auto modified = ParseHttpDate(reply.Header("Last-Modified"));
  const auto date = ParseHttpDate(reply.Header("Date"));
  ASSERT_TRUE(modified && date) << reply.Header("Last-Modified") << " / " << reply.Header("Date");
  EXPECT_LE(*modified, *date);
  // A client that holds the date it was given still gets the file, which is newer.
  const RawReply again =
      RawGet(server_.Port(), "/PublicData.txt", "If-Modified-Since: " + reply.Header("Last-Modified") + "\r\n");
  EXPECT_EQ(again.Status, 200);
}

TEST_F(UpdateServiceTest, AHeadRequestStoresNoUpload) {
  auto client = server_.Client();
  const auto head = client.Head("/checknew.php?act=uploadrule&ruleinfo=prefetched");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 405);
  EXPECT_EQ(head->get_header_value("Allow"), "GET");
  EXPECT_TRUE(ListOf(server_.Uploads()).empty());
  EXPECT_EQ(client.Head("/checknew.php?act=chklib&builddate=1")->status, 200);
  EXPECT_EQ(Get("/checknew.php?act=uploadrule&ruleinfo=sent").first, 200);
  EXPECT_EQ(ListOf(server_.Uploads()).size(), 1u);
}

TEST(ReplyFieldTest, HostileFreeTextCannotChangeThePageThatOpens) {
  TempDir dataDir;
  for (const std::string hostile :
       {"x;downpage=http://evil.example/", "downpage=http://evil.example/", "新功能 shouldupdate=1", "a;version=9"}) {
    ServerOptions options = OptionsFor(dataDir);
    options.Whatsnew = hostile;  // past the command line, which refuses "=" and ";"
    RunningServer server(options);
    auto client = server.Client();
    const auto result = client.Get("/checknew.php?act=chknew&builddate=160706");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 500) << hostile;
    EXPECT_EQ(GetReplyField(result->body, "downpage"), "") << hostile;
  }
  ServerOptions options = OptionsFor(dataDir);
  options.Whatsnew = "修正若干问题, 见 http://example.invalid/?x";
  RunningServer server(options);
  auto client = server.Client();
  const auto result = client.Get("/checknew.php?act=chknew&builddate=160706");
  ASSERT_TRUE(result);
  EXPECT_EQ(GetReplyField(result->body, "downpage"), "http://example.invalid/download");
  EXPECT_EQ(GetReplyField(result->body, "whatsnew"), options.Whatsnew);
}

// Uploads through a reverse proxy on this machine that names each client.
class UploadRulesTest : public ::testing::Test {
 protected:
  ServerOptions Options(int perHour, std::int64_t maxRules) {
    ServerOptions options = OptionsFor(dataDir_);
    options.TrustedProxy = "127.0.0.1";
    options.UploadsPerHour = perHour;
    options.MaxRules = maxRules;
    // The burst limit has tests of its own; here clients send as fast as they can.
    options.UploadBurst = 0;
    return options;
  }
  static int Upload(RunningServer& server, const std::string& rule, const std::string& client) {
    auto http = server.Client();
    const auto result = http.Get(("/checknew.php?act=uploadrule&ruleinfo=" + rule).c_str(), {{"X-Real-IP", client}});
    return result ? result->status : 0;
  }
  TempDir dataDir_;
};

TEST_F(UploadRulesTest, EachClientIsLimitedPerHourOnItsOwn) {
  RunningServer server(Options(3, 1000));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Upload(server, "rule" + std::to_string(i), "10.0.0.1"), 200);
  }
  EXPECT_EQ(Upload(server, "rule3", "10.0.0.1"), 429);
  EXPECT_EQ(Upload(server, "rule0", "10.0.0.1"), 429);
  EXPECT_EQ(Upload(server, "rule3", "10.0.0.2"), 200);
  const auto stored = ListOf(server.Uploads());
  EXPECT_EQ(stored.size(), 4u);
}

TEST_F(UploadRulesTest, AClientNameFromAnUntrustedPeerIsIgnored) {
  ServerOptions options = Options(2, 1000);
  options.TrustedProxy = "192.0.2.1";
  RunningServer server(options);
  EXPECT_EQ(Upload(server, "a", "10.0.0.1"), 200);
  EXPECT_EQ(Upload(server, "b", "10.0.0.2"), 200);
  EXPECT_EQ(Upload(server, "c", "10.0.0.3"), 429);  // all three came from 127.0.0.1
  const auto stored = ListOf(server.Uploads());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].Clients, 1);
}

TEST_F(UploadRulesTest, AnUploadWhoseClientTheTrustedProxyDoesNotNameIsRefused) {
  RunningServer server(Options(100, 1000));
  // Counted as the proxy, all such clients would share one hour's uploads.
  for (const char* client : {"not-an-address", "10.0.0.1, 10.0.0.2", "999.0.0.1", ""}) {
    EXPECT_EQ(Upload(server, "a", client), 400) << client;
  }
  auto http = server.Client();
  const auto unnamed = http.Get("/checknew.php?act=uploadrule&ruleinfo=a");
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->status, 400);
  EXPECT_TRUE(ListOf(server.Uploads()).empty());
  EXPECT_EQ(Upload(server, "a", "10.0.0.1"), 200);
}

TEST_F(UploadRulesTest, AnIpv6ClientIsItsSlash64AndAMappedIpv4ClientItsIpv4Address) {
  RunningServer server(Options(2, 1000));
  EXPECT_EQ(Upload(server, "a", "2001:db8:1:2::1"), 200);
  EXPECT_EQ(Upload(server, "b", "2001:db8:1:2:ffff:ffff:ffff:ffff"), 200);
  EXPECT_EQ(Upload(server, "c", "2001:db8:1:2:abcd::9"), 429);
  EXPECT_EQ(Upload(server, "c", "2001:db8:1:3::1"), 200);
  EXPECT_EQ(Upload(server, "a", "192.0.2.7"), 200);
  EXPECT_EQ(Upload(server, "b", "::ffff:192.0.2.7"), 200);
  EXPECT_EQ(Upload(server, "c", "192.0.2.7"), 429);
  const auto stored = ListOf(server.Uploads());
  ASSERT_EQ(stored.size(), 3u);
  for (const auto& report : stored) {
    EXPECT_EQ(report.Clients, report.RuleInfo == "c" ? 1 : 2) << report.RuleInfo;
  }
}

TEST_F(UploadRulesTest, TheTrustedProxyIsMatchedAsAnAddressNotAsText) {
  for (const char* proxy : {"::ffff:127.0.0.1", "0:0:0:0:0:ffff:7f00:1"}) {
    TempDir dataDir;
    ServerOptions options = Options(1, 1000);
    options.DataDir = dataDir.Path();
    options.TrustedProxy = proxy;
    RunningServer server(options);
    EXPECT_EQ(Upload(server, "a", "10.0.0.1"), 200) << proxy;
    EXPECT_EQ(Upload(server, "b", "10.0.0.2"), 200) << proxy;  // another client, not the proxy's second
  }
}

TEST(ClientKeyTest, CountsIpv4AddressesAndIpv6Slash64s) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:DB8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
      {"[2001:db8::1]", "2001:db8::/64"},
      {"::1", "::/64"},
      {"", std::nullopt},
      {"evil.example", std::nullopt},
      {"192.0.2.7, 10.0.0.1", std::nullopt},
  };
  for (const auto& [address, key] : cases) {
    EXPECT_EQ(ClientKey(address), key) << address;
  }
}

TEST(TrustedProxyTest, RangesAreAddressesWithPrefixes) {
  const auto ranges = AddressRanges::Parse("127.0.0.1, 10.0.0.0/8,2001:db8:cd::/48");
  ASSERT_TRUE(ranges);
  for (const char* held : {"127.0.0.1", "::ffff:127.0.0.1", "10.255.0.1", "::ffff:10.0.0.1", "2001:db8:cd:ffff::1"}) {
    EXPECT_TRUE(ranges->Holds(held)) << held;
  }
  for (const char* other : {"127.0.0.2", "11.0.0.1", "2001:db8:ce::1", "::1", "not an address"}) {
    EXPECT_FALSE(ranges->Holds(other)) << other;
  }
  for (const char* bad :
       {"", "10.0.0.0/33", "2001:db8::/129", "10.0.0.0/", "10.0.0.0/x", "proxy.example", "10.0.0.1,"}) {
    EXPECT_FALSE(AddressRanges::Parse(bad)) << bad;
  }
}

TEST(TrustedProxyTest, TheClientIsTheFirstAddressFromTheRightThatNoTrustedProxyHolds) {
  const auto trusted = AddressRanges::Parse("127.0.0.1,10.0.0.0/8,2001:db8:cd::/48");
  ASSERT_TRUE(trusted);
  const struct {
    const char* ForwardedFor;
    const char* RealIp;
    std::optional<std::string> Client;
  } cases[] = {
      {"", "192.0.2.7", "192.0.2.7"},                                // nginx alone in front
      {"198.51.100.1", "10.1.2.3", "198.51.100.1"},                  // a CDN edge of ours before nginx
      {"6.6.6.6, 198.51.100.1", "10.1.2.3", "198.51.100.1"},         // what the client wrote itself is not read
      {"198.51.100.1", "192.0.2.7", "192.0.2.7"},                    // a client that reached nginx directly
      {"198.51.100.1, 2001:db8:cd::5", "10.0.0.9", "198.51.100.1"},  // two hops of ours
      {"garbage, 198.51.100.1", "10.1.2.3", "198.51.100.1"},         // left of the client: not read
      {"198.51.100.1, garbage", "10.1.2.3", std::nullopt},           // a hop that cannot be read
      {"", "", std::nullopt},                                        // nothing named
      {"10.0.0.1", "10.0.0.2", "10.0.0.1"},                          // only our own: the first
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ForwardedClient(c.ForwardedFor, c.RealIp, *trusted), c.Client) << c.ForwardedFor << " / " << c.RealIp;
  }
}

TEST_F(UploadRulesTest, BehindACdnAndNginxTheClientIsCountedNotTheCdnsEdge) {
  ServerOptions options = Options(1, 1000);
  options.TrustedProxy = "127.0.0.1,10.0.0.0/8";
  RunningServer server(options);
  const auto upload = [&server](const char* rule, const char* edge) {
    auto http = server.Client();
    const auto result = http.Get((std::string("/checknew.php?act=uploadrule&ruleinfo=") + rule).c_str(),
                                 {{"X-Real-IP", edge}, {"X-Forwarded-For", "198.51.100.1"}});
    return result ? result->status : 0;
  };
  EXPECT_EQ(upload("a", "10.1.2.3"), 200);
  EXPECT_EQ(upload("b", "10.9.9.9"), 429);  // the same client through another edge
}

TEST(ClientKeyTest, GroupsClientsIntoIpv6Slash48sAndIpv4Slash24s) {
  const std::pair<const char*, const char*> cases[] = {
      {"2001:db8:1:2::/64", "2001:db8:1::/48"}, {"2001:db8:1:ffff::/64", "2001:db8:1::/48"},
      {"2001:db8:2:2::/64", "2001:db8:2::/48"}, {"192.0.2.7", "192.0.2.0/24"},
      {"192.0.2.255", "192.0.2.0/24"},          {"client-a", "client-a"},
  };
  for (const auto& [client, network] : cases) {
    EXPECT_EQ(NetworkKey(client), network) << client;
  }
}

TEST_F(UploadRulesTest, ANetworkPastItsShareOfNewRulesIsAnswered429AndItsReportsStillCount) {
  ServerOptions options = Options(100, 1000);
  options.MaxRulesPerNetwork = 2;
  RunningServer server(options);
  EXPECT_EQ(Upload(server, "a", "2001:db8:1:1::1"), 200);
  EXPECT_EQ(Upload(server, "b", "2001:db8:1:2::1"), 200);
  EXPECT_EQ(Upload(server, "c", "2001:db8:1:3::1"), 429);
  EXPECT_EQ(Upload(server, "a", "2001:db8:1:3::1"), 200);
  EXPECT_EQ(Upload(server, "c", "2001:db8:2:1::1"), 200);
  EXPECT_EQ(ListOf(server.Uploads()).size(), 3u);
}

TEST_F(UploadRulesTest, IdenticalRulesAreStoredOnceWithReportsAndClientsMostReportedFirst) {
  RunningServer server(Options(100, 1000));
  EXPECT_EQ(Upload(server, "once", "10.0.0.9"), 200);
  for (const char* client : {"10.0.0.1", "10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
    EXPECT_EQ(Upload(server, "%E5%B9%BF%E5%91%8A+x", client), 200);
  }
  EXPECT_EQ(Upload(server, "twice", "10.0.0.1"), 200);
  EXPECT_EQ(Upload(server, "twice", "10.0.0.1"), 200);
  const auto stored = ListOf(server.Uploads());
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].RuleInfo, "广告 x");
  EXPECT_EQ(stored[0].Reports, 4);
  EXPECT_EQ(stored[0].Clients, 3);
  EXPECT_LT(stored[0].FirstSeenUtc, stored[0].LastSeenUtc);
  EXPECT_EQ(stored[1].RuleInfo, "twice");
  EXPECT_EQ(stored[1].Reports, 2);
  EXPECT_EQ(stored[1].Clients, 1);
  EXPECT_EQ(stored[2].RuleInfo, "once");
}

TEST_F(UploadRulesTest, NewRulesBeyondTheCapAreRefusedKnownOnesStillCounted) {
  RunningServer server(Options(100, 2));
  EXPECT_EQ(Upload(server, "one", "10.0.0.1"), 200);
  EXPECT_EQ(Upload(server, "two", "10.0.0.1"), 200);
  EXPECT_EQ(Upload(server, "three", "10.0.0.1"), 507);
  EXPECT_EQ(Upload(server, "one", "10.0.0.2"), 200);
  const auto stored = ListOf(server.Uploads());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].RuleInfo, "one");
  EXPECT_EQ(stored[0].Reports, 2);
}

TEST_F(UploadRulesTest, BurstOfUploadsFromManyClientsIsAllStored) {
  RunningServer server(Options(1000, 100000));
  constexpr int kThreads = 8;
  constexpr int kPerThread = 125;
  std::vector<std::thread> senders;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&server, t, &failures] {
      for (int i = 0; i < kPerThread; ++i) {
        const std::string rule = "rule-" + std::to_string(t) + "-" + std::to_string(i);
        int status = 0;
        // 503 asks the client to come again, as a busy store does.
        for (int attempt = 0; attempt < 100 && (status == 0 || status == 503); ++attempt) {
          if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          status = Upload(server, rule, "10.1.0." + std::to_string(t));
        }
        if (status != 200) {
          ++failures;
          ADD_FAILURE() << rule << ": " << status;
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
  std::set<std::string> stored;
  for (const auto& report : ListOf(server.Uploads())) {
    EXPECT_EQ(report.Reports, 1);
    stored.insert(report.RuleInfo);
  }
  EXPECT_EQ(stored, expected);
}

}  // namespace
}  // namespace quellox::server

namespace quellox::server {
namespace {

std::string Gunzip(const std::string& bytes) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    return "not inflatable";
  }
  std::string out;
  char buffer[65536];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  int code = Z_OK;
  while (code == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    code = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return code == Z_STREAM_END ? out : "not gzip";
}

// A database big enough to be worth compressing.
class GzipTest : public UpdateServiceTest {
 protected:
  GzipTest() {
    for (int i = 0; i < 200; ++i) {
      database_ += "ad " + std::to_string(i) + "|AdWindow|300*250|ad.exe|0|0|12|12\r\n";
    }
    WriteFile(dataDir_.Path() + "/PublicData.txt", database_);
  }
  std::string database_ = "160801\r\n";
};

TEST_F(GzipTest, TheGzipFormIsAVariantOfItsOwnAndRangesAreOfTheIdentityForm) {
  const RawReply plain = RawGet(server_.Port(), "/PublicData.txt");
  const RawReply packed = RawGet(server_.Port(), "/PublicData.txt", "Accept-Encoding: gzip, deflate\r\n");
  ASSERT_EQ(plain.Status, 200);
  ASSERT_EQ(packed.Status, 200);
  EXPECT_EQ(plain.Rest, database_);
  EXPECT_EQ(plain.Header("Content-Encoding"), "");
  EXPECT_EQ(packed.Header("Content-Encoding"), "gzip");
  EXPECT_LT(packed.Rest.size(), database_.size());
  EXPECT_EQ(Gunzip(packed.Rest), database_);
  EXPECT_EQ(packed.Header("Content-Length"), std::to_string(packed.Rest.size()));
  // A cache must keep the two apart: by Vary, and by their validators.
  EXPECT_EQ(plain.Header("Vary"), "Accept-Encoding");
  EXPECT_EQ(packed.Header("Vary"), "Accept-Encoding");
  EXPECT_NE(packed.Header("ETag"), plain.Header("ETag"));
  EXPECT_FALSE(packed.Header("ETag").empty());

  struct Case {
    const char* Name;
    std::string Headers;
    int Status;
    std::string Encoding;
    std::string Length;  // of the body a 200 or 206 carries; a 304's is the 200's
  };
  const std::string gzipLength = std::to_string(packed.Rest.size());
  const std::string plainLength = std::to_string(database_.size());
  for (const Case& test : {
           Case{"GzipTagGzipAsked", "Accept-Encoding: gzip\r\nIf-None-Match: " + packed.Header("ETag") + "\r\n", 304,
                "gzip", gzipLength},
           Case{"PlainTagGzipAsked", "Accept-Encoding: gzip\r\nIf-None-Match: " + plain.Header("ETag") + "\r\n", 200,
                "gzip", gzipLength},
           Case{"GzipTagPlainAsked", "If-None-Match: " + packed.Header("ETag") + "\r\n", 200, "", plainLength},
           Case{"PlainTagPlainAsked", "If-None-Match: " + plain.Header("ETag") + "\r\n", 304, "", plainLength},
           Case{"GzipRefused", "Accept-Encoding: gzip;q=0, identity\r\n", 200, "", plainLength},
           Case{"RangeWithGzip", "Accept-Encoding: gzip\r\nRange: bytes=0-5\r\n", 206, "", "6"},
       }) {
    const RawReply reply = RawGet(server_.Port(), "/PublicData.txt", test.Headers);
    EXPECT_EQ(reply.Status, test.Status) << test.Name;
    EXPECT_EQ(reply.Header("Content-Encoding"), test.Encoding) << test.Name;
    EXPECT_EQ(reply.Header("Content-Length"), test.Length) << test.Name;
    EXPECT_EQ(reply.Header("Vary"), "Accept-Encoding") << test.Name;
    if (test.Status == 206) {
      EXPECT_EQ(reply.Rest, database_.substr(0, 6)) << test.Name;
      EXPECT_EQ(reply.Header("Content-Range"), "bytes 0-5/" + plainLength) << test.Name;
    }
  }
}

// Every spelling of an upload that the server takes counts against the same burst: a
// proxy in front matches only the spelling it knows.
class EncodedUploadTest : public UploadRulesTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EncodedUploadTest, IsRefusedAsOftenAsThePlainForm) {
  ServerOptions options = Options(1000, 100000);
  options.UploadBurst = 20;
  RunningServer server(options);
  int stored = 0;
  int refused = 0;
  for (int i = 0; i < 30; ++i) {
    const std::string target = std::string(GetParam()) + "&ruleinfo=r" + std::to_string(i);
    const auto result = server.Client().Get(("/checknew.php?" + target).c_str(), {{"X-Real-IP", "10.9.0.1"}});
    ASSERT_TRUE(result);
    stored += result->status == 200 ? 1 : 0;
    refused += result->status == 429 ? 1 : 0;
  }
  // 21 at once, and the one a second that comes back while they are sent.
  EXPECT_GE(stored, 21);
  EXPECT_LE(stored, 23);
  EXPECT_EQ(stored + refused, 30);
  EXPECT_EQ(static_cast<int>(ListOf(server.Uploads()).size()), stored);
}

INSTANTIATE_TEST_SUITE_P(Spellings, EncodedUploadTest,
                         ::testing::Values("act=uploadrule", "act=upload%72ule", "%61ct=uploadrule",
                                           "ACT=x&act=uploadrule", "act=%75%70%6c%6f%61%64%72%75%6c%65"));

TEST_F(UpdateServiceTest, RepliesSayWhenTheyWereSentAndTheDatabaseThatItTakesRanges) {
  for (const char* path : {"/PublicData.txt", "/checknew.php?act=chklib&builddate=1", "/"}) {
    const std::time_t before = std::time(nullptr);
    const RawReply reply = RawGet(server_.Port(), path);
    EXPECT_EQ(reply.Status, 200) << path;
    std::tm sent{};
    const std::string date = reply.Header("Date");
    ASSERT_NE(strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &sent), nullptr) << path << ": " << date;
    EXPECT_GE(timegm(&sent), before) << path;
    EXPECT_LE(timegm(&sent), std::time(nullptr)) << path;
  }
  EXPECT_EQ(RawGet(server_.Port(), "/PublicData.txt").Header("Accept-Ranges"), "bytes");
}

struct HealthCase {
  const char* Name;
  // Spoils the data folder; nullptr leaves it sound.
  void (*Spoil)(const std::string& dataDir);
  int Status;
  const char* Line;  // a line of the report
};

class HealthTest : public UpdateServiceTest, public ::testing::WithParamInterface<HealthCase> {};

TEST_P(HealthTest, SaysWhetherTheStoreTheDatabaseAndItsSignatureAreSound) {
  // A signed pair of versions, as a publish leaves them.
  WriteFile(dataDir_.Path() + "/PublicData-160901.txt", "160901\r\n");
  WriteFile(dataDir_.Path() + "/PublicData-160901.txt.sig", "sig\n");
  WriteFile(dataDir_.Path() + "/PublicData-161001.txt", "161001\r\n");
  WriteFile(dataDir_.Path() + "/PublicData-161001.txt.sig", "sig\n");
  std::filesystem::remove(dataDir_.Path() + "/PublicData.txt");
  std::filesystem::create_symlink("PublicData-161001.txt", dataDir_.Path() + "/PublicData.txt");
  std::filesystem::create_symlink("PublicData-161001.txt.sig", dataDir_.Path() + "/PublicData.txt.sig");
  if (GetParam().Spoil != nullptr) {
    GetParam().Spoil(dataDir_.Path());
  }
  const RawReply reply = RawGet(server_.Port(), "/healthz");
  EXPECT_EQ(reply.Status, GetParam().Status) << reply.Rest;
  EXPECT_NE(reply.Rest.find(GetParam().Line), std::string::npos) << reply.Rest;
  EXPECT_EQ(reply.Header("Cache-Control"), "no-store");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HealthTest,
    ::testing::Values(
        HealthCase{"Sound", nullptr, 200, "database ok PublicData-161001.txt 161001\nsignature ok signed\n"},
        HealthCase{"DatabaseGone",
                   [](const std::string& dir) { std::filesystem::remove(dir + "/PublicData-161001.txt"); }, 503,
                   "database FAILED"},
        HealthCase{"SignatureOfAnotherVersion",
                   [](const std::string& dir) {
                     std::filesystem::remove(dir + "/PublicData.txt.sig");
                     std::filesystem::create_symlink("PublicData-160901.txt.sig", dir + "/PublicData.txt.sig");
                   },
                   503, "signature FAILED"},
        HealthCase{"SignatureMissing",
                   [](const std::string& dir) { std::filesystem::remove(dir + "/PublicData-161001.txt.sig"); }, 503,
                   "signature FAILED"},
        HealthCase{"StoreBroken",
                   [](const std::string& dir) {
                     sqlite3* db = nullptr;
                     sqlite3_open((dir + "/uploads.sqlite3").c_str(), &db);
                     sqlite3_exec(db, "DROP TABLE store_totals", nullptr, nullptr, nullptr);
                     sqlite3_close(db);
                   },
                   503, "store FAILED"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quellox::server
