// Every published database under a name of its own with its signature, switched to only
// when the pair is whole: whatever fails or runs at the same time, and on however many
// hosts, a client is only ever offered a database and a signature that belong together.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <future>

#include "Publish.h"
#include "ServerFixture.h"
#include "Signing.h"
#include "online/DatabaseSignature.h"
#include "online/HttpText.h"
#include "platform/native/OpenSslVerifier.h"

namespace quellox::server {
namespace {

// A database of date with a few rules; the text is what the client checks (no mark).
std::string DatabaseOf(int date) {
  // The date line and each rule end in CRLF, and the date is repeated in the rules: for 160901 the
  // text is "160901", then "ad 160901-0|cls|1*1|x.exe|0|0|0|0" up to "ad 160901-2". Two dates
  // therefore differ in more than their first line, and a body can be compared whole.
  std::string text = std::to_string(date) + "\r\n";
  for (int i = 0; i < 3; ++i) {
    text += "ad " + std::to_string(date) + "-" + std::to_string(i) + "|cls|1*1|x.exe|0|0|0|0\r\n";
  }
  return text;
}

class VersionedPublishTest : public ::testing::Test {
 protected:
  // Both hosts start with a plain PublicData.txt of 160801, without a dated copy or a signature,
  // so the first publish in a test starts from the old layout. The signing key lies in a directory
  // of its own, outside both data directories.
  VersionedPublishTest() {
    std::string error;
    key_ = *MakeSigningKey(keys_.Path() + "/operator", error);
    for (const TempDir* host : {&hostA_, &hostB_}) {
      WriteFile(host->Path() + "/PublicData.txt", DatabaseOf(160801));
    }
  }

  // Written beside the key and not into a host's directory, so a host gets a version only through
  // a publish. The path depends on the date alone: asking twice for one date rewrites the same
  // bytes.
  std::string Candidate(int date) {
    const std::string path = keys_.Path() + "/candidate-" + std::to_string(date) + ".txt";
    WriteFile(path, DatabaseOf(date));
    return path;
  }

  static ServerOptions OptionsOn(const TempDir& dir) {
    ServerOptions options;
    options.DataDir = dir.Path();
    return options;
  }

  // What a client does: asks `ask` for the database, then fetches it and its signature
  // from `fetch` (another host behind the same name, or the same). Empty when the pair
  // verifies or nothing newer is offered; else what went wrong.
  std::string OfferedPairProblem(RunningServer& ask, RunningServer& fetch) {
    // A build date of 1 is older than any date used here, so the reply names whatever the host has
    // active.
    auto client = ask.Client();
    const auto check = client.Get("/checknew.php?act=chklib&builddate=1");
    if (!check || check->status != 200) {
      return "no answer to the check";
    }
    const std::string url = GetReplyField(check->body, "addatabase");
    if (!url.starts_with(ask.BaseUrl())) {
      return "offered " + url;
    }
    // The base URL ends in a slash, which is cut off with it and put back here. What remains is a
    // path without a host, so the same name can be asked of `fetch`, whose base URL differs.
    const std::string path = "/" + url.substr(ask.BaseUrl().size());
    auto fetcher = fetch.Client();
    // Two separate requests, as a client makes them: a publish may switch versions between them.
    // The pair still matches only because both names carry the date.
    const auto database = fetcher.Get(path.c_str());
    const auto signature = fetcher.Get((path + kSignatureSuffix).c_str());
    if (!database || !signature || database->status != 200 || signature->status != 200) {
      return path + " or its signature is not served";
    }
    if (!IsSignedByTrustedKey(verifier_, {key_.PublicKeyText}, database->body, signature->body)) {
      return path + " does not verify";
    }
    return std::string();
  }

  // Gives the bare file name, such as "PublicData-160901.txt". Call it only while the server
  // answers and offers something: the reply is used unchecked, and substr throws when the field is
  // shorter than the base URL.
  std::string Offered(RunningServer& server) {
    return GetReplyField(server.Client().Get("/checknew.php?act=chklib&builddate=1")->body, "addatabase")
        .substr(server.BaseUrl().size());
  }

  // The directories belong to the fixture, so they outlive the servers that the test bodies create
  // on them.
  TempDir keys_;
  TempDir hostA_;
  TempDir hostB_;
  MadeKey key_;
  OpenSslVerifier verifier_;
};

TEST_F(VersionedPublishTest, APublishedVersionIsServedForGoodAndTheOldNameFollowsTheLatest) {
  // Started before the first publish, so the new version has to be noticed by a server that is
  // already running.
  RunningServer server(OptionsOn(hostA_));
  ASSERT_EQ(PublishDatabase(hostA_.Path(), Candidate(160901), key_.PrivateKeyPath), std::nullopt);
  auto client = server.Client();
  const auto check = client.Get("/checknew.php?act=chklib&builddate=160801");
  ASSERT_TRUE(check);
  EXPECT_EQ(check->body, "shouldupdate=1;addatabase=" + server.BaseUrl() + "PublicData-160901.txt;");
  EXPECT_EQ(check->get_header_value("Cache-Control"), "no-cache");

  struct Served {
    const char* Path;
    std::string Body;
    const char* Caching;
  };
  // Read before the second publish, so the comparison below also shows that publishing 161001 left
  // the signature of 160901 as it was.
  const std::string firstSignature = ReadAll(hostA_.Path() + "/PublicData-160901.txt.sig");
  ASSERT_EQ(PublishDatabase(hostA_.Path(), Candidate(161001), key_.PrivateKeyPath), std::nullopt);
  const std::string secondSignature = ReadAll(hostA_.Path() + "/PublicData-161001.txt.sig");
  // A dated name may be cached for a year (31536000 seconds is 365 days) because its content stays
  // the same. The old name changes content with each switch, so caches must ask again before they
  // reuse it.
  for (const Served& expected :
       {Served{"/PublicData-160901.txt", DatabaseOf(160901), "public, max-age=31536000, immutable"},
        Served{"/PublicData-160901.txt.sig", firstSignature, "public, max-age=31536000, immutable"},
        Served{"/PublicData-161001.txt", DatabaseOf(161001), "public, max-age=31536000, immutable"},
        Served{"/PublicData-161001.txt.sig", secondSignature, "public, max-age=31536000, immutable"},
        Served{"/PublicData.txt", DatabaseOf(161001), "public, no-cache"},
        Served{"/PublicData.txt.sig", secondSignature, "public, no-cache"}}) {
    const auto reply = client.Get(expected.Path);
    ASSERT_TRUE(reply) << expected.Path;
    EXPECT_EQ(reply->status, 200) << expected.Path;
    EXPECT_EQ(reply->body, expected.Body) << expected.Path;
    EXPECT_EQ(reply->get_header_value("Cache-Control"), expected.Caching) << expected.Path;
  }
  EXPECT_EQ(client.Get("/PublicData-170101.txt")->status, 404);
  // Read as a number, 0160901 would equal 160901. It must still be unknown, so that a version
  // answers to one spelling of its name.
  EXPECT_EQ(client.Get("/PublicData-0160901.txt")->status, 404);
  EXPECT_TRUE(IsSignedByTrustedKey(verifier_, {key_.PublicKeyText}, DatabaseOf(160901), firstSignature));
}

TEST_F(VersionedPublishTest, AVersionIsNeverWrittenOverWithOtherContent) {
  ASSERT_EQ(PublishDatabase(hostA_.Path(), Candidate(160901), "", true), std::nullopt);
  const std::string other = keys_.Path() + "/other.txt";
  // The same date line with another rule: the versioned name collides while the bytes differ.
  WriteFile(other, "160901\r\nanother|cls|1*1|x.exe|0|0|0|0\r\n");
  const auto refusal = PublishDatabase(hostA_.Path(), other, "", true);
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find("never changes"), std::string::npos) << *refusal;
  EXPECT_EQ(ReadAll(hostA_.Path() + "/PublicData-160901.txt"), DatabaseOf(160901));
  // The same bytes again (a stage tried once more) are fine.
  EXPECT_EQ(PublishDatabase(hostA_.Path(), Candidate(160901), "", true), std::nullopt);
}

// A full disk at each step of a signed publish: the offered pair still verifies, it is
// the old pair or the new one, and the publish tried again then serves the new one.
class PublishFaultTest : public VersionedPublishTest, public ::testing::WithParamInterface<PublishStep> {};

TEST_P(PublishFaultTest, EveryPairOfferedVerifiesAndATryAgainFinishes) {
  ASSERT_EQ(PublishDatabase(hostA_.Path(), Candidate(160901), key_.PrivateKeyPath), std::nullopt);
  RunningServer server(OptionsOn(hostA_));
  const PublishStep failing = GetParam();
  // The last argument is asked at each step for an error number: 0 lets the step go on, ENOSPC
  // makes it fail as a full disk would. The system's text for that error must reach the refusal.
  const auto refusal = PublishDatabase(hostA_.Path(), Candidate(161001), key_.PrivateKeyPath, false,
                                       [failing](PublishStep step) { return step == failing ? ENOSPC : 0; });
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find(std::strerror(ENOSPC)), std::string::npos) << *refusal;
  EXPECT_EQ(OfferedPairProblem(server, server), "");
  // A failure up to and including Switch leaves 160901 active. LinkSignature and History come
  // after the switch, so when they fail the publish reports an error although 161001 is already
  // offered.
  const bool switched =
      failing != PublishStep::WriteDatabase && failing != PublishStep::WriteSignature && failing != PublishStep::Switch;
  EXPECT_EQ(Offered(server), switched ? "PublicData-161001.txt" : "PublicData-160901.txt");

  // Without the failing hook, over whatever the first try left behind. After a late failure 161001
  // is already active, and publishing it again must still succeed and not be refused as nothing
  // new.
  EXPECT_EQ(PublishDatabase(hostA_.Path(), Candidate(161001), key_.PrivateKeyPath), std::nullopt);
  EXPECT_EQ(Offered(server), "PublicData-161001.txt");
  EXPECT_EQ(OfferedPairProblem(server, server), "");
  // The signature under the old name must have caught up too, which matters most when
  // LinkSignature was the step that failed.
  EXPECT_EQ(ReadAll(hostA_.Path() + "/PublicData.txt.sig"), ReadAll(hostA_.Path() + "/PublicData-161001.txt.sig"));
}

std::string StepName(const ::testing::TestParamInfo<PublishStep>& info) {
  // Indexed by the enum's value, so the names must stand in the order of PublishStep. GoogleTest
  // needs each name to be unique and made of letters and digits.
  constexpr const char* kNames[] = {"WriteDatabase", "WriteSignature", "Switch", "LinkSignature", "History"};
  return kNames[static_cast<int>(info.param)];
}

// The steps are listed by hand: a new PublishStep is tested only once it is added here and to the
// names above.
INSTANTIATE_TEST_SUITE_P(EachStep, PublishFaultTest,
                         ::testing::Values(PublishStep::WriteDatabase, PublishStep::WriteSignature, PublishStep::Switch,
                                           PublishStep::LinkSignature, PublishStep::History),
                         StepName);

TEST_F(VersionedPublishTest, WhilePublishesRunAtOnceEveryPairOfferedVerifies) {
  // Published before the race starts, so that even the first check finds a signed pair.
  ASSERT_EQ(PublishDatabase(hostA_.Path(), Candidate(160901), key_.PrivateKeyPath), std::nullopt);
  RunningServer server(OptionsOn(hostA_));
  std::atomic<bool> publishing{true};
  auto publishes = std::async(std::launch::async, [&] {
    std::vector<std::future<std::optional<std::string>>> running;
    // Six rounds of two publishes at once: 161001 with 161002, and so on up to 161011 with 161012.
    for (int date = 161001; date < 161013; date += 2) {
      const std::string first = Candidate(date);
      const std::string second = Candidate(date + 1);
      running.push_back(std::async(std::launch::async,
                                   [&, first] { return PublishDatabase(hostA_.Path(), first, key_.PrivateKeyPath); }));
      running.push_back(std::async(
          std::launch::async, [&, second] { return PublishDatabase(hostA_.Path(), second, key_.PrivateKeyPath); }));
      // Waits without looking at the results, since either of the two may finish first and only
      // what clients are offered counts here. Ending each round before the next also keeps 161012
      // in the last one.
      for (auto& publish : running) {
        publish.wait();
      }
      running.clear();
    }
    publishing = false;
  });
  std::vector<std::string> problems;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Checks run as long as the publishes do, but stop after 2000 rounds or 30 seconds. The `i == 0`
  // part gives one check even when the publishes finish before the loop begins.
  for (int i = 0; i < 2000 && (publishing || i == 0) && std::chrono::steady_clock::now() < deadline; ++i) {
    if (std::string problem = OfferedPairProblem(server, server); !problem.empty()) {
      problems.push_back(problem);
    }
  }
  publishes.get();
  // The message is built only when the expectation fails, so front() is not reached on an empty
  // list.
  EXPECT_TRUE(problems.empty()) << problems.size() << " pairs failed, the first: " << problems.front();
  // The highest date must win, in whichever order the last two publishes finished.
  EXPECT_EQ(Offered(server), "PublicData-161012.txt");
}

TEST_F(VersionedPublishTest, TwoHostsStagedThenActivatedNeverOfferAPairTheOtherLacks) {
  for (const TempDir* host : {&hostA_, &hostB_}) {
    ASSERT_EQ(PublishDatabase(host->Path(), Candidate(160901), key_.PrivateKeyPath), std::nullopt);
  }
  RunningServer a(OptionsOn(hostA_));
  RunningServer b(OptionsOn(hostB_));
  // Tries the four ways to ask one host and fetch from one, as when a shared name leads each
  // request to a different machine.
  const auto everyPairVerifies = [&](const char* when) {
    for (RunningServer* ask : {&a, &b}) {
      for (RunningServer* fetch : {&a, &b}) {
        EXPECT_EQ(OfferedPairProblem(*ask, *fetch), "") << when;
      }
    }
  };
  // Both hosts must hold the new pair before either offers it. Were the first activated before the
  // second was staged, a client could be sent to a file the second lacks.
  for (const TempDir* host : {&hostA_, &hostB_}) {
    ASSERT_EQ(PublishDatabase(host->Path(), Candidate(161001), key_.PrivateKeyPath, true), std::nullopt);
  }
  everyPairVerifies("staged on both");
  EXPECT_EQ(Offered(a), "PublicData-160901.txt");
  ASSERT_EQ(ActivateDatabase(hostA_.Path(), 161001), std::nullopt);
  everyPairVerifies("activated on one");
  EXPECT_EQ(Offered(a), "PublicData-161001.txt");
  EXPECT_EQ(Offered(b), "PublicData-160901.txt");
  ASSERT_EQ(ActivateDatabase(hostB_.Path(), 161001), std::nullopt);
  everyPairVerifies("activated on both");
  EXPECT_EQ(Offered(b), "PublicData-161001.txt");
  // Activating again (a script run twice) changes nothing.
  EXPECT_EQ(ActivateDatabase(hostB_.Path(), 161001), std::nullopt);
}

TEST_F(VersionedPublishTest, ActivateRefusesWhatClientsWouldRefuse) {
  ASSERT_EQ(PublishDatabase(hostA_.Path(), Candidate(160901), key_.PrivateKeyPath), std::nullopt);
  ASSERT_EQ(PublishDatabase(hostA_.Path(), Candidate(161101), key_.PrivateKeyPath), std::nullopt);
  WriteFile(keys_.Path() + "/unsigned.txt", DatabaseOf(161201));
  // A version staged without its signature (by hand, or an older tool).
  WriteFile(hostA_.Path() + "/PublicData-161201.txt", DatabaseOf(161201));
  struct Case {
    const char* Name;
    std::int64_t Date;
    const char* Reason;
  };
  // 170101 has no file, 160901 is on disk but older than the active 161101, and 161201 is newer
  // but has no signature.
  for (const Case& test :
       {Case{"Missing", 170101, "--stage"}, Case{"Older", 160901, "not newer"}, Case{"Unsigned", 161201, "not"}}) {
    const auto refusal = ActivateDatabase(hostA_.Path(), test.Date);
    ASSERT_TRUE(refusal) << test.Name;
    EXPECT_NE(refusal->find(test.Reason), std::string::npos) << test.Name << ": " << *refusal;
    // The cases share one directory, so each refusal must leave 161101 active for the next.
    EXPECT_EQ(ActiveDatabaseName(hostA_.Path()), "PublicData-161101.txt") << test.Name;
  }
}

TEST_F(VersionedPublishTest, PruneRemovesOnlyVersionsReplacedLongerAgoThanTheKeepTime) {
  for (const int date : {160901, 161001, 161101}) {
    ASSERT_EQ(PublishDatabase(hostA_.Path(), Candidate(date), key_.PrivateKeyPath), std::nullopt);
  }
  ASSERT_EQ(PublishDatabase(hostA_.Path(), Candidate(161201), key_.PrivateKeyPath, true), std::nullopt);
  // 160901 was replaced 40 days ago, 161001 10 days ago, 161101 is served, 161201 staged.
  const std::time_t now = std::time(nullptr);
  const std::time_t day = 24 * 3600;
  // Each line holds a version and the time it went live, so a version counts as replaced at the
  // time on the next line: 160901 went live 50 days ago and was replaced 40 days ago.
  WriteFile(hostA_.Path() + "/" + kPublishHistoryFile, "160901 " + std::to_string(now - 50 * day) + "\n161001 " +
                                                           std::to_string(now - 40 * day) + "\n161101 " +
                                                           std::to_string(now - 10 * day) + "\n");
  struct Case {
    int KeepDays;
    std::vector<std::string> Removed;
  };
  // The cases build on each other, from the longest keep time to the shortest. 60 days removes
  // nothing, 30 removes 160901 (replaced 40 days ago), and 5 removes 161001 (10 days ago); 160901
  // is gone by then and not reported again. The order within a pair is compared too, signature
  // first.
  for (const Case& test : {Case{60, {}}, Case{30, {"PublicData-160901.txt.sig", "PublicData-160901.txt"}},
                           Case{5, {"PublicData-161001.txt.sig", "PublicData-161001.txt"}}}) {
    std::vector<std::string> removed;
    EXPECT_EQ(PruneVersions(hostA_.Path(), std::chrono::hours(24) * test.KeepDays, now, removed), std::nullopt);
    EXPECT_EQ(removed, test.Removed) << test.KeepDays << " days";
  }
  // 161101 went live longer ago than the last keep time of 5 days, yet stays because it is served.
  // 161201 has no history line and stays as staged.
  for (const char* kept :
       {"PublicData-161101.txt", "PublicData-161101.txt.sig", "PublicData-161201.txt", "PublicData-161201.txt.sig"}) {
    EXPECT_TRUE(std::filesystem::exists(hostA_.Path() + "/" + kept)) << kept;
  }
  EXPECT_EQ(ActiveDatabaseName(hostA_.Path()), "PublicData-161101.txt");
}

}  // namespace
}  // namespace quellox::server
