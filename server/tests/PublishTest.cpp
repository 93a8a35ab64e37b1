/*
 * Checks that a candidate file replaces the served rule database only if it is valid and carries a
 * newer date, and that a refusal leaves the served bytes as they were. PublishDatabase returns
 * nothing on success and the reason as text on refusal. The fixture puts a database dated 160801
 * into a temporary folder, which the dates in the tests are measured against. Where a server runs
 * on that folder, the publish happens beside it and the replies show whether it picked up the new
 * file without a restart. Other tests let publishes compete for the folder or hold its lock.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <future>

#include "Publish.h"
#include "ServerFixture.h"

namespace quellox::server {
namespace {

class PublishTest : public ::testing::Test {
 protected:
  PublishTest() { WriteFile(Served(), kServedDatabase); }
  std::string Served() const { return dir_.Path() + "/PublicData.txt"; }
  // Every call overwrites the same candidate.txt, so a test can have only one candidate at a time;
  // the test with two publishes at once writes its own files.
  std::string Candidate(const std::string& bytes) const {
    const std::string path = dir_.Path() + "/candidate.txt";
    WriteFile(path, bytes);
    return path;
  }

  TempDir dir_;
};

TEST_F(PublishTest, ANewerValidDatabaseReplacesTheServedOneAndIsServed) {
  // The literal is split after the byte order mark because a hex escape takes in all hex digits
  // that follow: \xBF160901 would be read as one number.
  const std::string newer =
      "\xEF\xBB\xBF"
      "160901\r\nad|cls|1*1|x.exe|0|0|0|0\r\n新广告|||y.exe|1|0|0|0\r\n";
  ServerOptions options;
  options.DataDir = dir_.Path();
  RunningServer server(options);
  auto client = server.Client();
  const std::string oldTag = client.Get("/PublicData.txt")->get_header_value("ETag");

  EXPECT_EQ(PublishDatabase(dir_.Path(), Candidate(newer)), std::nullopt);
  EXPECT_EQ(ReadAll(Served()), newer);
  // An unchanged tag would bring a 304 without a body, so the 200 shows that the tag changed with
  // the file.
  const auto served = client.Get("/PublicData.txt", {{"If-None-Match", oldTag}});
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->body, newer);
  EXPECT_EQ(client.Get("/checknew.php?act=chklib&builddate=160801")->body,
            "shouldupdate=1;addatabase=" + server.BaseUrl() + "PublicData-160901.txt;");
  // No part-written copy is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".PublicData")) << entry.path();
  }
}

TEST_F(PublishTest, WithNothingServedYetAnyValidDatabaseIsTaken) {
  // Without a served file there is no date to beat, so even the date 1 passes. The candidate also
  // shows that a header with no rule lines is valid.
  std::filesystem::remove(Served());
  EXPECT_EQ(PublishDatabase(dir_.Path(), Candidate("1\r\n")), std::nullopt);
  EXPECT_EQ(ReadAll(Served()), "1\r\n");
}

struct BadCandidate {
  // Becomes the last part of the test's name, where GoogleTest takes only letters, digits and
  // underscores.
  const char* Name;
  std::string Bytes;
  const char* Reason;  // a part of the refusal
};

class BadCandidateTest : public PublishTest, public ::testing::WithParamInterface<BadCandidate> {};

TEST_P(BadCandidateTest, IsRefusedWithItsReasonAndTheServedFileStays) {
  const auto refusal = PublishDatabase(dir_.Path(), Candidate(GetParam().Bytes));
  // Must stop the test when there is no refusal, as the next line reads the optional's value.
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find(GetParam().Reason), std::string::npos) << *refusal;
  EXPECT_EQ(ReadAll(Served()), kServedDatabase);
}

std::string Big() {
  std::string text = "160901\r\n";
  while (text.size() < 999001) {
    text += "ad|cls|1*1|x.exe|0|0|0|0\r\n";
  }
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, BadCandidateTest,
    ::testing::Values(BadCandidate{"TooLarge", Big(), "under 999001 bytes"},
                      BadCandidate{"HeaderNotADate", "2016-09-01\r\nad|cls|1*1|x.exe|0|0|0|0\r\n", "rule database"},
                      BadCandidate{"HeaderTooBig", "99999999999\r\n", "rule database"},
                      BadCandidate{"BadRuleLine", "160901\r\nnot a rule line\r\n", "rule database"},
                      BadCandidate{"HtmlPage", "<html>160901</html>\r\n", "rule database"},
                      BadCandidate{"Empty", "", "rule database"},
                      BadCandidate{"EmptyRuleLine", "160901\r\nad|cls|1*1|x.exe|0|0|0|0\r\n\r\n", "line 3 is empty"},
                      BadCandidate{"EmptyLineByLoneLf", "160901\nad|cls|1*1|x.exe|0|0|0|0\n\nb|||y.exe|0|0|0|0\n",
                                   "line 3 is empty"},
                      BadCandidate{"EmptyLineByLoneCr", "160901\r\rad|cls|1*1|x.exe|0|0|0|0\r", "line 2 is empty"},
                      BadCandidate{"SameDate", "160801\r\nb|||y.exe|0|0|0|0\r\n", "not newer"},
                      BadCandidate{"OlderDate", "160701\r\n", "not newer"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PublishTest, ADatabaseBehindSeveralByteOrderMarksIsServedWithTheDateItWasPublishedWith) {
  ServerOptions options;
  options.DataDir = dir_.Path();
  RunningServer server(options);
  // Publishing and serving must skip the same number of marks. If the server skipped fewer, it
  // would not find the date under which the file was accepted.
  const std::string marked =
      "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF"
      "160901\r\nad|cls|1*1|x.exe|0|0|0|0\r\n";
  ASSERT_EQ(PublishDatabase(dir_.Path(), Candidate(marked)), std::nullopt);
  auto client = server.Client();
  const auto check = client.Get("/checknew.php?act=chklib&builddate=160801");
  ASSERT_TRUE(check);
  EXPECT_EQ(check->status, 200);
  EXPECT_EQ(check->body, "shouldupdate=1;addatabase=" + server.BaseUrl() + "PublicData-160901.txt;");
  EXPECT_EQ(client.Get("/checknew.php?act=chklib&builddate=160901")->body, "shouldupdate=0;");
  // And a later publish compares with that date.
  const auto refusal = PublishDatabase(dir_.Path(), Candidate("160815\r\n"));
  ASSERT_TRUE(refusal);
  // 160815 is newer than the fixture's 160801 but older than 160901, so this refusal shows that
  // the marked file's date was read.
  EXPECT_NE(refusal->find("not newer"), std::string::npos) << *refusal;
}

TEST_F(PublishTest, OfTwoPublishesAtOnceTheNewerDatabaseIsServed) {
  // Which publish gets in first varies from run to run, hence the many trials, each in a new
  // folder that starts at 160801.
  for (int trial = 0; trial < 20; ++trial) {
    const TempDir dir;
    WriteFile(dir.Path() + "/PublicData.txt", "160801\r\n");
    const std::string older = dir.Path() + "/older.txt";
    const std::string newer = dir.Path() + "/newer.txt";
    WriteFile(older, "160901\r\n");
    WriteFile(newer, "161001\r\n");
    auto first = std::async(std::launch::async, [&] { return PublishDatabase(dir.Path(), older); });
    auto second = std::async(std::launch::async, [&] { return PublishDatabase(dir.Path(), newer); });
    const auto olderRefusal = first.get();
    // Only the newer publish must succeed. The older one may go in first and be replaced, or come
    // second and be refused; both are right, so its result is just printed.
    EXPECT_EQ(second.get(), std::nullopt) << "trial " << trial;
    ASSERT_EQ(ReadAll(dir.Path() + "/PublicData.txt"), "161001\r\n")
        << "trial " << trial << "; the older one " << (olderRefusal ? "was refused" : "reported success");
  }
}

TEST_F(PublishTest, APublishWaitsForTheLockThatAnotherHolds) {
  std::string error;
  // The optional lets the lock be released in mid-test by reset(), before get() waits for the
  // publish to finish.
  auto lock = std::make_optional(*PublishLock::Take(dir_.Path(), error));
  auto publish = std::async(std::launch::async, [&] { return PublishDatabase(dir_.Path(), Candidate("160901\r\n")); });
  EXPECT_EQ(publish.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(ReadAll(Served()), kServedDatabase);
  lock.reset();
  EXPECT_EQ(publish.get(), std::nullopt);
  EXPECT_EQ(ReadAll(Served()), "160901\r\n");
}

TEST_F(PublishTest, EachPublishChangesLastModifiedAlsoWithinOneSecond) {
  ServerOptions options;
  options.DataDir = dir_.Path();
  RunningServer server(options);
  // The served file's time is this second or later, as after a publish a moment ago.
  const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 2, 0}};
  // Only the modification time moves, two seconds ahead; UTIME_OMIT leaves the access time alone.
  // The clock at publishing is thus likely still behind the old file's time.
  ASSERT_EQ(utimensat(AT_FDCWD, Served().c_str(), times, 0), 0);
  auto client = server.Client();
  const auto before = client.Get("/PublicData.txt");
  ASSERT_TRUE(before);
  const std::string lastModified = before->get_header_value("Last-Modified");
  const std::string etag = before->get_header_value("ETag");

  ASSERT_EQ(PublishDatabase(dir_.Path(), Candidate("160901\r\n")), std::nullopt);
  const auto after = client.Get("/PublicData.txt", {{"If-Modified-Since", lastModified}});
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
  EXPECT_EQ(after->body, "160901\r\n");
  // Both times are ahead of the clock, so both replies say the time they were sent; the
  // condition compared the file's own time, and the validator differs.
  EXPECT_NE(after->get_header_value("ETag"), etag);
}

TEST_F(PublishTest, AMissingCandidateIsRefused) {
  const auto refusal = PublishDatabase(dir_.Path(), dir_.Path() + "/nothing.txt");
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find("cannot read"), std::string::npos);
  EXPECT_EQ(ReadAll(Served()), kServedDatabase);
}

}  // namespace
}  // namespace quellox::server
