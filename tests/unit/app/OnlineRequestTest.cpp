// Online commands while their requests run away from the user-interface thread: the
// loop goes on (check cycles block pop-ups), exit does not wait for the network, a
// second click waits its turn, and a server that never finishes meets the deadline.
#include <gtest/gtest.h>

#include <functional>

#include "AppWorld.h"
#include "online/OnlineRequest.h"
#include "online/OnlineSettings.h"
#include "online/RuleDescription.h"
#include "online/UrlEncode.h"
#include "system/RegValueForms.h"

namespace quellox::testing {
namespace {

constexpr ProcessId kAdPid = 7;
// The host here is the server address SetUp writes to the registry, and builddate is the 160706 on
// the first line of the public database written there. The tests script answers by exact URL, so a
// change to either one must be made in all these places.
constexpr const char* kChklib = "http://update.test/checknew.php?act=chklib&builddate=160706";
constexpr const char* kChknew = "http://update.test/checknew.php?act=chknew&builddate=160706";
constexpr const char* kDatabaseUrl = "http://update.test/PublicData.txt";
// The address after addatabase= must stay equal to kDatabaseUrl, because the download goes where
// this reply points and that is the URL the tests answer or stall.
constexpr const char* kNewer = "shouldupdate=1;addatabase=http://update.test/PublicData.txt;";
constexpr const char* kNotice = "检测到新的弹窗数据库，软件现将自动更新数据库(该更新不会影响到您手动添加的拦截数据)";
constexpr const char* kUpToDate = "数据库已是最新版本,无需更新!";

class OnlineRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.MarkStartedBefore();
    world.PutPublic("160706\r\nxx广告||||0|0|12|12\r\n");
    world.registry.PutRaw(RegRoot::CurrentUser, kUpdateServerKey, kUpdateServerValue,
                          MakeSzValue("http://update.test/"));
    world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\ads\\ad.exe"});
    world.Start();
    // Read after Start, so that later comparisons show only what a request did to the file and not
    // what starting did.
    publicBefore = *world.files.Get("PublicData.txt");
  }

  // Runs what at the given time of the simulated clock, from its message loop.
  void At(std::int64_t ms, std::function<void()> what) {
    // PostAfter takes a delay, so the absolute time is turned into one: start + 1000 asked for at
    // start becomes 1000 ms. Call it before the command under test, since Command comes back only
    // when the request has ended and the time would have passed.
    world.loop.PostAfter(static_cast<int>(ms - world.loop.NowMs()), std::move(what));
  }

  AppWorld world;
  std::string publicBefore;
};

TEST_F(OnlineRequestTest, CheckCyclesBlockPopupsWhileARequestRuns) {
  const std::int64_t start = world.loop.NowMs();
  world.http.Answer(kChklib, 200, "shouldupdate=0;", 4000);
  WindowHandle popup = 0;
  At(start + 1000, [&] { popup = world.desktop.AddWindow({.Caption = "xx广告yy", .Process = kAdPid}); });
  std::int64_t goneAt = -1;
  // Two intervals leave room for a whole check cycle after the window appears, wherever in its
  // period the timer stands. The look must also come before the answer at 4000 ms, or goneAt would
  // still be -1 when the command returns.
  At(start + 1000 + 2 * kCheckIntervalMs, [&] {
    if (!world.desktop.Exists(popup)) goneAt = world.loop.NowMs();
  });

  world.frm->Command(MainCommand::btnProtectClick);

  EXPECT_EQ(world.loop.NowMs(), start + 4000);  // returned with the answer
  EXPECT_NE(goneAt, -1) << "no check cycle ran during the request";
  // SetUp writes no block log, so the single row can only be this pop-up, whose caption contains
  // the rule's text xx广告.
  EXPECT_EQ(world.view.BlockRows.size(), 1u);
  EXPECT_EQ(world.dialogs.Texts(), std::vector<std::string>{kUpToDate});
}

TEST_F(OnlineRequestTest, ExitDuringTheDownloadEndsAtOnceAndKeepsThePublicRules) {
  // The check is answered after 500 ms and the download then stalls, so the exit at 3000 ms falls
  // inside the download and not the check.
  world.http.Answer(kChklib, 200, kNewer, 500);
  world.http.Stall(kDatabaseUrl);
  std::int64_t exitAt = -1;
  At(world.loop.NowMs() + 3000, [&] {
    exitAt = world.loop.NowMs();
    world.frm->Command(MainCommand::mniN3Click);
  });

  world.frm->Command(MainCommand::btnProtectClick);

  EXPECT_TRUE(world.frm->Closed());
  EXPECT_TRUE(world.loop.QuitRequested());
  EXPECT_EQ(world.loop.NowMs(), exitAt) << "the exit waited for the network";
  EXPECT_EQ(world.http.Drops(), 1);
  EXPECT_EQ(world.files.Get("PublicData.txt"), publicBefore);
  // The notice comes before the download starts, so it is the one box expected even though the
  // download is abandoned.
  EXPECT_EQ(world.dialogs.Texts(), std::vector<std::string>{kNotice});  // no failure message
  EXPECT_TRUE(world.shell.Restarts.empty());
}

TEST_F(OnlineRequestTest, ExitDuringTheCheckShowsNothingMore) {
  world.http.Stall(kChknew);
  const std::int64_t exitAt = world.loop.NowMs() + 700;
  At(exitAt, [&] { world.frm->Command(MainCommand::mniN3Click); });
  world.frm->Command(MainCommand::lblCheckUpdateClick);
  EXPECT_TRUE(world.frm->Closed());
  // The clock standing at exactly 700 ms after the click shows that the command returned with the
  // exit and did not run on towards the request deadline.
  EXPECT_EQ(world.loop.NowMs(), exitAt);
  EXPECT_TRUE(world.dialogs.Shown.empty());
}

TEST_F(OnlineRequestTest, ASecondClickDuringARequestRunsAfterItWithoutASecondRequestAtOnce) {
  world.http.Answer(kChklib, 200, "shouldupdate=0;", 2000);
  // 500 ms is inside the first request's 2000 ms. The loop is not run again after the outer
  // command, so the waiting click must also be finished by the time that command returns.
  At(world.loop.NowMs() + 500, [&] { world.frm->Command(MainCommand::btnProtectClick); });

  world.frm->Command(MainCommand::btnProtectClick);

  EXPECT_EQ(world.http.Requests().size(), 2u);
  EXPECT_EQ(world.http.Overlaps(), 0);
  EXPECT_EQ(world.dialogs.Texts(), (std::vector<std::string>{kUpToDate, kUpToDate}));
}

// The upload's request runs inside the editor's button, so the editor's modal loop cannot
// return until it is answered: 确定 pressed meanwhile, once or again, stores the rule once,
// and the editor goes at the first press.
TEST_F(OnlineRequestTest, OkPressedTwiceWhileAnUploadRunsAddsTheRuleOnce) {
  // Only the caption is typed in this test. The other fields are the texts an untouched editor
  // holds, so a changed editor default changes this URL too.
  const std::string url = "http://update.test/checknew.php?act=uploadrule&ruleinfo=" +
                          UrlEncode(RuleDescription(RuleFieldTexts{"xx 弹窗", "", "", "0", "", "0", "12", "12"}));
  world.http.Answer(url, 200, "ok", 5000);
  const std::int64_t start = world.loop.NowMs();
  std::vector<bool> showingAfterPress;
  // Both presses fall within the 5000 ms the upload takes. They are posted before the editor opens
  // because btnNewItemClick does not return while it is showing.
  for (const int at : {1000, 2000}) {
    At(start + at, [&] {
      world.editor->btn1Click();
      showingAfterPress.push_back(world.editorView.Showing);
    });
  }
  // This plays the user inside the modal loop. btnUploadRuleClick returns only with the answer, so
  // the presses at 1000 and 2000 ms arrive while this callback is still on the stack.
  world.editorView.OnShowModal = [&](SimEditorView& view) {
    view.SetText(EditorControl::edtCaption, "xx 弹窗");
    world.editor->btnUploadRuleClick();
  };

  world.frm->Command(MainCommand::btnNewItemClick);
  world.loop.RunFor(1);  // the posted save

  // 5000 ms for the upload plus the 1 ms run that lets the posted save through.
  EXPECT_EQ(world.loop.NowMs(), start + 5001);  // the upload was answered, after both presses
  ASSERT_EQ(world.http.Requests().size(), 1u);
  EXPECT_EQ(world.http.Requests()[0].Url, url);
  EXPECT_EQ(showingAfterPress, (std::vector<bool>{false, false}));
  int inMemory = 0;
  // The comparison adds 1 for each rule with this caption, so a rule stored twice would give 2.
  for (int i = 0; i < world.frm->Rules().Count(); ++i) inMemory += world.frm->Rules().At(i).Caption == "xx 弹窗";
  EXPECT_EQ(inMemory, 1);
  const std::string saved = world.Private();
  // The bar ties the match to the end of the caption field. The second search starts one byte
  // after the first hit, so npos there means that the rule was written once.
  const std::size_t first = saved.find("xx 弹窗|");
  ASSERT_NE(first, std::string::npos) << saved;
  EXPECT_EQ(saved.find("xx 弹窗|", first + 1), std::string::npos) << saved;
}

// The icon was taken away for the new copy; a new notification area (Explorer restarted
// while this copy is on its way out) must not bring it back.
TEST_F(OnlineRequestTest, AfterARestartForANewDatabaseANewNotificationAreaGetsNoIcon) {
  world.http.Answer(kChklib, 200, kNewer);
  world.http.Answer(kDatabaseUrl, 200, "160801\r\nnew|c|2*2||0|0|0|0\r\n");
  world.frm->Command(MainCommand::btnProtectClick);
  // Without the restart and the removed icon, the checks below would pass or fail for the wrong
  // reason, so the test stops here if either is absent.
  ASSERT_EQ(world.shell.Restarts.size(), 1u);
  ASSERT_FALSE(world.view.TrayIcon);
  world.view.PostTaskbarCreated();
  // Long enough for a retry timer, had one been started, to try adding the icon again.
  world.loop.RunFor(10000);
  EXPECT_FALSE(world.view.TrayIcon);
  EXPECT_FALSE(world.view.TrayRetryTimerOn());
}

struct DeadlineCase {
  const char* Name;
  const char* StalledUrl;
  std::function<void(AppWorld&)> Click;
  std::vector<std::string> Messages;
};

class DeadlineTest : public OnlineRequestTest, public ::testing::WithParamInterface<DeadlineCase> {};

TEST_P(DeadlineTest, AServerThatNeverFinishesEndsInTheFailureMessageAtTheDeadline) {
  const DeadlineCase& test = GetParam();
  // The order matters: the stall is set after this answer and replaces it when both name kChklib.
  // DatabaseCheck therefore hangs at the check, while DatabaseDownload gets past it and hangs at
  // kDatabaseUrl.
  world.http.Answer(kChklib, 200, kNewer);
  world.http.Stall(test.StalledUrl);
  std::vector<std::int64_t> shownAt;
  world.dialogs.WhileOpen = [&](const SimDialog&) { shownAt.push_back(world.loop.NowMs()); };
  const std::int64_t start = world.loop.NowMs();

  test.Click(world);

  EXPECT_EQ(world.dialogs.Texts(), test.Messages);
  ASSERT_FALSE(shownAt.empty());
  // The last box is the failure message; DatabaseDownload shows the notice before it. Its check is
  // answered without a delay, so the time from the click is one full deadline in all three cases.
  EXPECT_EQ(shownAt.back() - start, kRequestDeadlineMs);
  EXPECT_EQ(world.http.Drops(), 1);
  EXPECT_EQ(world.files.Get("PublicData.txt"), publicBefore);
  EXPECT_TRUE(world.view.WindowEnabled);
  EXPECT_FALSE(world.frm->Closed());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DeadlineTest,
    ::testing::Values(DeadlineCase{"SoftwareCheck",
                                   kChknew,
                                   [](AppWorld& w) { w.frm->Command(MainCommand::lblCheckUpdateClick); },
                                   {"网络异常!"}},
                      DeadlineCase{"DatabaseCheck",
                                   kChklib,
                                   [](AppWorld& w) { w.frm->Command(MainCommand::btnProtectClick); },
                                   {"网络异常!"}},
                      DeadlineCase{"DatabaseDownload",
                                   kDatabaseUrl,
                                   [](AppWorld& w) { w.frm->Command(MainCommand::btnProtectClick); },
                                   {kNotice, "下载失败!"}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quellox::testing
