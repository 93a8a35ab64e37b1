/*
 * Checks the access log at two levels: the text made from a single entry, and the lines a running
 * server leaves in its file. The first compares whole lines, with quotes, backslashes, control and
 * non-ASCII bytes that must come out as \x escapes. The second sends raw requests, good and
 * refused, and matches the file line by line in the order they were sent.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "AccessLog.h"
#include "RequestHead.h"
#include "ServerFixture.h"

namespace quellox::server {
namespace {

// 1467795905 is 32705 seconds past midnight UTC on 6 July 2016: 9 hours, 5 minutes and 5 seconds.
// Empty text fields must appear as "-".
TEST(AccessLogTest, ALineIsInTheCombinedFormatAndNoFieldCanForgeAnother) {
  const struct {
    AccessEntry Entry;
    const char* Line;
  } cases[] = {
      {{"127.0.0.1", 1467795905, "GET /author HTTP/1.1", 200, 312, "", "Quellox/3.01"},
       "127.0.0.1 - - [06/Jul/2016:09:05:05 +0000] \"GET /author HTTP/1.1\" 200 312 \"-\" \"Quellox/3.01\"\n"},
      {{"2001:db8::1", 1467795905, "", 408, 38, "", ""},
       "2001:db8::1 - - [06/Jul/2016:09:05:05 +0000] \"-\" 408 38 \"-\" \"-\"\n"},
      {{"127.0.0.1", 1467795905, "GET /x\" 200 0 HTTP/1.1", 404, 0, "a\\b", "evil\r\n\x1b[2J\xe5\xb9\xbf"},
       "127.0.0.1 - - [06/Jul/2016:09:05:05 +0000] \"GET /x\\x22 200 0 HTTP/1.1\" 404 0 \"a\\x5Cb\" "
       "\"evil\\x0D\\x0A\\x1B[2J\\xE5\\xB9\\xBF\"\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CombinedLogLine(c.Entry), c.Line);
  }
}

TEST(AccessLogTest, EveryAnswerAndEveryRefusalIsLogged) {
  TempDir dir;
  WriteFile(dir.Path() + "/PublicData.txt", kServedDatabase);
  ServerOptions options;
  options.DataDir = dir.Path();
  options.AccessLog = dir.Path() + "/access.log";
  {
    // The inner block destroys the server before the file is read, so the lines are looked for
    // after it has finished.
    RunningServer server(options);
    EXPECT_EQ(RawGet(server.Port(), "/author", "User-Agent: Quellox/3.01\r\n").Status, 200);
    EXPECT_EQ(RawGet(server.Port(), "/nothing").Status, 404);
    EXPECT_EQ(RawGet(server.Port(), "/checknew.php?act=uploadrule&ruleinfo=").Status, 400);
    EXPECT_EQ(RawGet(server.Port(), "/PublicData.txt", "Content-Length: 0\r\nContent-Length: 5\r\n").Status, 400);
    // The field's value alone is as long as the cap, so the request line and field name push the
    // head over it.
    EXPECT_EQ(RawGet(server.Port(), "/", "X-A: " + std::string(kMaxHeadBytes, 'a') + "\r\n").Status, 431);
  }
  std::ifstream file(options.AccessLog);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    lines.push_back(line);
  }
  const std::string when = R"(\[\d\d/\w\w\w/\d{4}:\d\d:\d\d:\d\d \+0000\])";
  const std::vector<std::string> expected = {
      R"(127\.0\.0\.1 - - )" + when + R"( "GET /author HTTP/1\.1" 200 \d+ "-" "Quellox/3\.01")",
      R"(127\.0\.0\.1 - - )" + when + R"( "GET /nothing HTTP/1\.1" 404 0 "-" "-")",
      R"(127\.0\.0\.1 - - )" + when + R"( "GET /checknew\.php\?act=uploadrule&ruleinfo= HTTP/1\.1" 400 \d+ "-" "-")",
      R"(127\.0\.0\.1 - - )" + when + R"( "GET /PublicData\.txt HTTP/1\.1" 400 \d+ "-" "-")",
      R"(127\.0\.0\.1 - - )" + when + R"( "GET / HTTP/1\.1" 431 \d+ "-" "-")",
  };
  // Stops here on a wrong count, since the loop indexes expected by the lines' positions.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << lines[i];
  }
}

}  // namespace
}  // namespace quellox::server
