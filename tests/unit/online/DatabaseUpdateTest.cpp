/*
 * Runs UpdateRuleDatabase in a simulated world and checks what the user sees and what is left
 * behind. Each table row scripts the answers to two requests, the version check and the download,
 * and names the outcome and the messages expected. A hook on the dialogs records whether the main
 * window accepted input while each message was up. Two further tests look closely at the state
 * after a successful update and at the requests that were sent.
 */
#include <gtest/gtest.h>

#include <optional>

#include "OnlineWorld.h"
#include "online/HttpText.h"

namespace quellox {
namespace {

// The date in the query is the one the tests pass to UpdateRuleDatabase. The two must agree, since
// replies are scripted by full URL.
constexpr const char* kCheckUrl = "http://update.test/checknew.php?act=chklib&builddate=160706";
constexpr const char* kDatabaseUrl = "http://update.test/PublicData.txt";
constexpr const char* kOldDatabase =
    "\xEF\xBB\xBF"
    "160706\r\nold|c|1*1||0|0|0|0\r\n";
// Tells the user that a newer pop-up database was found, that it will be updated automatically,
// and that rules added by hand are not affected. It comes before the download in each row that
// gets that far.
constexpr const char* kNotice = "检测到新的弹窗数据库，软件现将自动更新数据库(该更新不会影响到您手动添加的拦截数据)";
// The addatabase field supplies the address of the download, so it has to match kDatabaseUrl for
// the second scripted reply to be used.
constexpr const char* kNewer = "shouldupdate=1;addatabase=http://update.test/PublicData.txt;";

struct Reply {
  int Status = 200;
  std::string Body;
};

// Name becomes part of the test's name, so it must be unique and made of letters and digits.
struct DatabaseCase {
  std::string Name;
  std::optional<Reply> Check;     // nullopt: the request fails
  std::optional<Reply> Database;  // nullopt: the request fails
  bool FailWrite = false;
  DatabaseUpdateOutcome Outcome;
  std::vector<std::string> Messages;
};

class DatabaseUpdateTest : public ::testing::TestWithParam<DatabaseCase> {
 protected:
  DatabaseUpdateTest() {
    // The old database and the instance mutex are in place before the update runs, so a test can
    // tell "left alone" from "was never there".
    world_.files.Put("PublicData.txt", kOldDatabase);
    world_.shell.CreateInstanceMutex("Quellox");
    // Whether the main window took input while each message was up.
    world_.dialogs.WhileOpen = [this](const SimDialog&) { enabledAtMessage_.push_back(world_.mainView.WindowEnabled); };
  }

  // Both URLs are scripted in every row, even where the check alone settles the outcome and the
  // second reply goes unused.
  static void Script(SimHttpTransport& http, const char* url, const std::optional<Reply>& reply) {
    if (reply) {
      http.Answer(url, reply->Status, reply->Body);
    } else {
      http.Fail(url);
    }
  }

  OnlineWorld world_;
  std::vector<bool> enabledAtMessage_;
};

TEST_P(DatabaseUpdateTest, ShowsItsMessagesAndReEnablesTheWindow) {
  const DatabaseCase& test = GetParam();
  Script(world_.http, kCheckUrl, test.Check);
  Script(world_.http, kDatabaseUrl, test.Database);
  world_.files.SetFailReplace(test.FailWrite);

  EXPECT_EQ(UpdateRuleDatabase(world_.platform, world_.mainView, world_.settings, 160706), test.Outcome);

  EXPECT_EQ(world_.dialogs.Texts(), test.Messages);
  for (const SimDialog& shown : world_.dialogs.Shown) {
    EXPECT_EQ(shown.Kind, SimDialogKind::Message);
    EXPECT_EQ(shown.Owner, DialogOwner::Main);
  }
  // Input is off from the download on, and back whatever happened.
  for (std::size_t i = 0; i < enabledAtMessage_.size(); ++i) {
    // The first message is shown with the window still enabled, whether it is the notice or the
    // sole message. In the success row the record is therefore true for the notice and false for
    // the restart message that follows.
    EXPECT_EQ(enabledAtMessage_[i], i == 0 || world_.dialogs.Shown[i].Text == kNotice) << i;
  }
  EXPECT_TRUE(world_.mainView.WindowEnabled);

  // Any outcome but a restart must leave things as they were found, including a failed write,
  // where a valid new database had already been received.
  if (test.Outcome != DatabaseUpdateOutcome::Restarting) {
    EXPECT_EQ(world_.files.Get("PublicData.txt"), kOldDatabase);
    EXPECT_TRUE(world_.mainView.TrayIcon);
    EXPECT_TRUE(world_.shell.HoldsMutex());
    EXPECT_TRUE(world_.shell.Restarts.empty());
    EXPECT_FALSE(world_.loop.QuitRequested());
  }
}

// Has a byte order mark and bare LF line ends, unlike the file expected on disk.
// IsValidPublicDatabase refuses text that starts with a mark, so the mark must be gone before the
// text is validated.
const Reply kValidDatabase{200,
                           "\xEF\xBB\xBF"
                           "160801\nnew|c|2*2|x.exe|1|0|-5|12\n"};

// The rows follow the update in order: check, comparison, download, validation, write, restart.
// The flag is compared as exact text, so "01" and " 1" count as not newer. Error statuses fail
// even with a good body. A body longer than kMaxReplyBodyBytes is refused although it begins with
// a proper date line, so a database that was cut short does not replace the old one.
INSTANTIATE_TEST_SUITE_P(
    Paths, DatabaseUpdateTest,
    ::testing::Values(
        DatabaseCase{
            "CheckFails", std::nullopt, std::nullopt, false, DatabaseUpdateOutcome::NetworkError, {"网络异常!"}},
        DatabaseCase{"CheckAnswersErrorStatus",
                     Reply{503, kNewer},
                     std::nullopt,
                     false,
                     DatabaseUpdateOutcome::NetworkError,
                     {"网络异常!"}},
        DatabaseCase{"CheckAnswersWhiteSpace",
                     Reply{200, " \r\n "},
                     std::nullopt,
                     false,
                     DatabaseUpdateOutcome::NetworkError,
                     {"网络异常!"}},
        DatabaseCase{"NotNewer",
                     Reply{200, "shouldupdate=0;"},
                     std::nullopt,
                     false,
                     DatabaseUpdateOutcome::UpToDate,
                     {"数据库已是最新版本,无需更新!"}},
        DatabaseCase{"LeadingZero",
                     Reply{200, "shouldupdate=01;addatabase=x;"},
                     std::nullopt,
                     false,
                     DatabaseUpdateOutcome::UpToDate,
                     {"数据库已是最新版本,无需更新!"}},
        DatabaseCase{"LeadingSpace",
                     Reply{200, "shouldupdate= 1;addatabase=x;"},
                     std::nullopt,
                     false,
                     DatabaseUpdateOutcome::UpToDate,
                     {"数据库已是最新版本,无需更新!"}},
        DatabaseCase{"NoDatabaseUrl",
                     Reply{200, "shouldupdate=1;"},
                     std::nullopt,
                     false,
                     DatabaseUpdateOutcome::DownloadFailed,
                     {kNotice, "下载失败!"}},
        DatabaseCase{"DownloadFails",
                     Reply{200, kNewer},
                     std::nullopt,
                     false,
                     DatabaseUpdateOutcome::DownloadFailed,
                     {kNotice, "下载失败!"}},
        DatabaseCase{"DownloadAnswers404",
                     Reply{200, kNewer},
                     Reply{404, kValidDatabase.Body},
                     false,
                     DatabaseUpdateOutcome::DownloadFailed,
                     {kNotice, "下载失败!"}},
        DatabaseCase{"DownloadIsEmpty",
                     Reply{200, kNewer},
                     Reply{200, ""},
                     false,
                     DatabaseUpdateOutcome::DownloadFailed,
                     {kNotice, "下载失败!"}},
        DatabaseCase{"DownloadIsNoDatabase",
                     Reply{200, kNewer},
                     Reply{200, "<html>portal login</html>"},
                     false,
                     DatabaseUpdateOutcome::DownloadFailed,
                     {kNotice, "下载失败!"}},
        DatabaseCase{"DownloadHasMalformedRule",
                     Reply{200, kNewer},
                     Reply{200, "160801\r\na|b|c|d|1|0|x|1\r\n"},
                     false,
                     DatabaseUpdateOutcome::DownloadFailed,
                     {kNotice, "下载失败!"}},
        DatabaseCase{"DownloadFillsTheBodyLimit",
                     Reply{200, kNewer},
                     Reply{200, "160801\r\n" + std::string(kMaxReplyBodyBytes, '\n') + "cut|c|1*1||0|0|0|0\r\n"},
                     false,
                     DatabaseUpdateOutcome::DownloadFailed,
                     {kNotice, "下载失败!"}},
        DatabaseCase{"WriteFails",
                     Reply{200, kNewer},
                     kValidDatabase,
                     true,
                     DatabaseUpdateOutcome::WriteFailed,
                     {kNotice, "新的弹窗数据库已下载, 但无法写入文件: PublicData.txt"}},
        DatabaseCase{"Success",
                     Reply{200, kNewer},
                     kValidDatabase,
                     false,
                     DatabaseUpdateOutcome::Restarting,
                     {kNotice, "弹窗数据库下载成功, 软件现将自动重启!"}}),
    [](const auto& info) { return info.param.Name; });

TEST(DatabaseUpdateSuccessTest, ReplacesTheDatabaseAndRestartsWithoutItsTrayIcon) {
  OnlineWorld world;
  world.files.Put("PublicData.txt", kOldDatabase);
  world.files.Put("PrivateData.txt", "mine");
  world.shell.CreateInstanceMutex("Quellox");
  world.http.Answer(kCheckUrl, 200, kNewer);
  world.http.Answer(kDatabaseUrl, 200, kValidDatabase.Body);

  EXPECT_EQ(UpdateRuleDatabase(world.platform, world.mainView, world.settings, 160706),
            DatabaseUpdateOutcome::Restarting);

  // Written as the program writes its rule files: one mark, CR LF line ends.
  EXPECT_EQ(world.files.Get("PublicData.txt"),
            "\xEF\xBB\xBF"
            "160801\r\nnew|c|2*2|x.exe|1|0|-5|12\r\n");
  // The user's own rules live in a separate file, which the update must not touch.
  EXPECT_EQ(world.files.Get("PrivateData.txt"), "mine");
  EXPECT_FALSE(world.mainView.TrayIcon);
  // The old copy must not hold the instance mutex any longer once another has been started.
  EXPECT_FALSE(world.shell.HoldsMutex());
  // Comparing with a list of one entry also proves that the program was started just once.
  EXPECT_EQ(world.shell.Restarts, std::vector<std::string>{world.shell.ExecutablePath()});
  EXPECT_TRUE(world.loop.QuitRequested());
  EXPECT_EQ(world.loop.ExitCode(), 0);
}

TEST(DatabaseUpdateRequestTest, AsksWithTheDatabaseDateAndWaitsLongerForTheDownload) {
  OnlineWorld world;
  // A date of five digits shows that the number goes into the query without zero padding.
  world.http.Answer("http://update.test/checknew.php?act=chklib&builddate=90101", 200, kNewer);
  // The download may fail here, since the request is recorded all the same and the outcome is not
  // looked at.
  world.http.Fail(kDatabaseUrl);
  UpdateRuleDatabase(world.platform, world.mainView, world.settings, 90101);
  const auto& requests = world.http.Requests();
  // An ASSERT, because the lines below index the second request and would read past the end if it
  // had not been sent.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].ReadTimeoutMs, 5000);
  EXPECT_EQ(requests[1].Url, kDatabaseUrl);
  EXPECT_EQ(requests[1].ReadTimeoutMs, 8000);
  using Headers = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(requests[1].Headers,
            (Headers{{"Content-Type", "application/x-www-form-urlencoded"}, {"Referer", kDatabaseUrl}}));
  // The same number as kMaxReplyBodyBytes, written out so that a change to the constant shows up
  // here.
  EXPECT_EQ(requests[1].MaxBodyBytes, 999001u);
}

}  // namespace
}  // namespace quellox
