// Every way of ending: the tray's "退出", WM_CLOSE from another program, the end of the
// session. Each waits for what is running, keeps what the user confirmed and ends.
#include <gtest/gtest.h>

#include "AppWorld.h"
#include "engine/CheckCycle.h"
#include "online/OnlineSettings.h"
#include "reliability/FileFaults.h"
#include "system/RegValueForms.h"

namespace quellox::testing {
namespace {

// Ends a simulated program in three ways and checks that it has closed, asked the loop to quit and
// stopped its check timer. EndingWorld starts a program with known rules, AskToEnd makes the
// request at the chosen moment, and ExpectEnded checks the result. The moment comes from hooks and
// delayed posts (OnShowModal, WhileOpen, PostAfter), so these must be set before the command or
// loop run that triggers them. The rule file is then read back to see what was kept. The start-up
// tests build their own world, because there the request has to come while Start() is still
// running.
constexpr ProcessId kAdPid = 7;

enum class Ending { TrayMenu, OutsideClose, Logoff };

// Supplies a part of the generated test names. GoogleTest accepts only letters, digits and
// underscores there and needs each full name to be unique, so a new enum value needs its own such
// word.
std::string Name(Ending ending) {
  switch (ending) {
    case Ending::TrayMenu:
      return "TrayMenu";
    case Ending::OutsideClose:
      return "OutsideClose";
    case Ending::Logoff:
      return "Logoff";
  }
  return "?";
}

// Asks for the end as the system or the user would, from wherever the thread is.
void AskToEnd(AppWorld& world, Ending ending) {
  switch (ending) {
    case Ending::TrayMenu:
      // The menu's answer is set before the click is posted, because the choice is needed as soon
      // as the event is delivered.
      world.view.OnTrayMenu = [] { return TrayMenuItem::mniN3; };
      world.view.PostTrayEvent(TrayEvent::RightButtonUp);
      break;
    case Ending::OutsideClose:
      world.view.PostCloseMessage();
      break;
    case Ending::Logoff:
      // A failed assertion here returns from AskToEnd only; the calling test goes on and fails at
      // its own checks.
      ASSERT_TRUE(world.view.SendQueryEndSession());
      world.view.SendEndSession(true);
      break;
  }
  // The tray click and the close message are only posted, so they need a turn of the loop to
  // arrive. When the caller is inside a box or a cycle, this is a nested run, as it would be with
  // a real message pump.
  world.loop.RunFor(1);
}

class EndingWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this mark start-up shows the first-start box, which the FirstStart case further down
    // relies on.
    world.MarkStartedBefore();
    // The header 160706 comes back as builddate=160706 in the address that the online tests
    // answer, so the two must change together.
    world.PutPublic("160706\r\nxx广告||||0|0|12|12\r\n");
    // Tests select rules by position with the public rule first: 0 is "xx广告", 1 is "mine 1" and 2
    // is "mine 2". Another public rule would shift the Selected values used below.
    world.PutPrivate("161201\r\nmine 1||||0|0|12|12\r\nmine 2||||0|0|12|12\r\n");
    world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\ads\\ad.exe"});
    world.Start();
  }
  // Uses EXPECT throughout, so a failing run reports each missing sign of the end and not just the
  // first.
  void ExpectEnded() {
    EXPECT_TRUE(world.frm->Closed());
    EXPECT_TRUE(world.view.WindowClosed);
    EXPECT_TRUE(world.loop.QuitRequested());
    EXPECT_FALSE(world.view.IsCheckTimerEnabled());
  }
  AppWorld world;
};

class EndingTest : public EndingWorld, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndingTest, EndsWhenNothingRuns) {
  // The whole text is compared, so an end with nothing pending may not even reorder or reformat
  // the rules.
  const std::string before = world.Private();
  AskToEnd(world, GetParam());
  ExpectEnded();
  EXPECT_EQ(world.Private(), before);
}

TEST_P(EndingTest, DuringACycleWaitsUntilTheCycleHasReturned) {
  // The 30 ms that the pop-up takes to close keep the cycle waiting, which opens a gap in which
  // the end can be asked for.
  const WindowHandle popup = world.desktop.AddWindow({.Caption = "xx广告yy", .Process = kAdPid, .CloseDelayMs = 30});
  bool askedInsideCycle = false;
  // Starts as true, the failing value, so the test cannot pass if the posted function never runs.
  bool closedInsideCycle = true;
  // The moment must fall after the tick that starts the cycle and before the pop-up's 30 ms are
  // over. If the check interval changes, 362 has to follow; askedInsideCycle shows whether it
  // still fits.
  world.loop.PostAfter(362, [&] {
    askedInsideCycle = world.frm->Cycle().Running();
    AskToEnd(world, GetParam());
    closedInsideCycle = world.frm->Closed();
  });
  world.loop.RunFor(500);
  EXPECT_TRUE(askedInsideCycle);
  EXPECT_FALSE(closedInsideCycle);
  EXPECT_FALSE(world.desktop.Exists(popup));
  EXPECT_EQ(world.view.BlockRows.size(), 1u);  // the cycle finished its work first
  ExpectEnded();
}

// The user is in the editor or a confirm box when the end is asked for; they then
// confirm. The change they confirmed is on disk when the program has ended.
TEST_P(EndingTest, WhileTheEditorIsOpenTheConfirmedNewRuleIsWritten) {
  world.editorView.OnShowModal = [&](SimEditorView& view) {
    AskToEnd(world, GetParam());
    // The request has been delivered by now, yet the program must stay open as long as the editor
    // is, or the rule confirmed below would have nowhere to go.
    EXPECT_FALSE(world.frm->Closed());
    view.SetText(EditorControl::edtCaption, "new one");
    // The confirmation comes after the request on purpose: a save made at the moment of asking
    // would miss this rule.
    world.editor->btn1Click();
  };
  world.frm->Command(MainCommand::btnNewItemClick);
  world.loop.RunFor(1000);
  ExpectEnded();
  const std::string saved = world.Private();
  // The old rules are checked too, since a save that kept only the new one would lose the user's
  // data. The bar closes the caption field, so "mine 1|" cannot match a longer caption such as
  // "mine 10".
  for (const char* rule : {"mine 1|", "mine 2|", "new one|"}) EXPECT_NE(saved.find(rule), std::string::npos) << rule;
}

TEST_P(EndingTest, WhileTheEditorIsOpenTheConfirmedChangeIsWritten) {
  world.view.Selected = 2;  // "mine 2"
  world.editorView.OnShowModal = [&](SimEditorView& view) {
    AskToEnd(world, GetParam());
    view.SetText(EditorControl::edtCaption, "changed");
    world.editor->btn1Click();
  };
  world.frm->Command(MainCommand::btnModifyItemClick);
  world.loop.RunFor(1000);
  ExpectEnded();
  EXPECT_NE(world.Private().find("changed|"), std::string::npos);
  // The old caption must be gone: the edit replaces the rule and does not add a second one beside
  // it.
  EXPECT_EQ(world.Private().find("mine 2|"), std::string::npos);
}

TEST_P(EndingTest, WhileTheDeleteBoxIsOpenTheConfirmedDeleteIsWritten) {
  world.view.Selected = 1;  // "mine 1"
  // The hook runs while the box is up and Answers holds the user's yes, so the delete is confirmed
  // with the end already asked for.
  world.dialogs.WhileOpen = [&](const SimDialog&) { AskToEnd(world, GetParam()); };
  world.dialogs.Answers = {true};
  world.frm->Command(MainCommand::btnDeleteItemClick);
  world.loop.RunFor(1000);
  ExpectEnded();
  EXPECT_EQ(world.Private().find("mine 1|"), std::string::npos);
  EXPECT_NE(world.Private().find("mine 2|"), std::string::npos);
}

TEST_P(EndingTest, WhileTheEditorIsOpenACancelledEditWritesNothing) {
  const std::string before = world.Private();
  world.editorView.OnShowModal = [&](SimEditorView& view) {
    AskToEnd(world, GetParam());
    // The hook returns without btn1Click, which counts as a cancel: the typed text must not reach
    // the file.
    view.SetText(EditorControl::edtCaption, "not kept");
  };
  world.frm->Command(MainCommand::btnNewItemClick);
  world.loop.RunFor(1000);
  ExpectEnded();
  EXPECT_EQ(world.Private(), before);
}

INSTANTIATE_TEST_SUITE_P(Ways, EndingTest, ::testing::Values(Ending::TrayMenu, Ending::OutsideClose, Ending::Logoff),
                         [](const auto& info) { return Name(info.param); });

// --- A last write that fails --------------------------------------------------------

// The user leaves the error box of the exit's write open for a second while the timers
// go on: the exit runs once, so one box and one write, and then the program has ended.
class FailedLastWriteTest : public EndingWorld, public ::testing::WithParamInterface<std::tuple<Ending, FileFault>> {};

TEST_P(FailedLastWriteTest, ShowsOneBoxTriesOnceAndEnds) {
  const auto& [ending, fault] = GetParam();
  // Applying the rule straight to the store leaves a change that is not on disk yet, so the exit
  // has something to write.
  world.frm->Store().Apply({.Rule = TRuleInfo{.Caption = "pending"}});
  Inject(world.files, fault, "PrivateData.txt");
  int depth = 0;
  world.dialogs.WhileOpen = [&](const SimDialog&) {
    // Only the outermost box plays the scene. If the loop run below opened a second box, its hook
    // would arrive with depth 1 and skip this block, so the test would count two boxes instead of
    // nesting deeper.
    if (depth++ == 0) {
      // The user flips 自动拦截 off and on under the box: blocking stays stopped.
      world.frm->Command(MainCommand::btnAutoBlockOnClick);
      // Each button is named for the state it shows: the On button switches blocking off and this
      // Off button switches it on. This second click is therefore the one that could start the
      // timer again.
      world.frm->Command(MainCommand::btnAutoBlockOffClick);
      EXPECT_FALSE(world.view.IsCheckTimerEnabled());
      world.loop.RunFor(1000);
    }
    --depth;
  };
  AskToEnd(world, ending);
  world.loop.RunFor(1000);
  ASSERT_EQ(world.dialogs.Shown.size(), 1u);
  EXPECT_EQ(world.dialogs.Shown[0].Text, "Cannot create file \"PrivateData.txt\".");
  // One attempt in all: neither the second spent under the box nor the loop run after it may lead
  // to another try.
  EXPECT_EQ(world.files.ReplaceAttempts("PrivateData.txt"), 1);
  ExpectEnded();
}

// Logoff is left out because a failed write at the session's end shows no box, so the count of one
// would not hold; AFailedWriteShowsNoBoxThatNobodyWouldAnswer covers that way.
INSTANTIATE_TEST_SUITE_P(Ways, FailedLastWriteTest,
                         ::testing::Combine(::testing::Values(Ending::TrayMenu, Ending::OutsideClose),
                                            ::testing::ValuesIn(kAllFaults)),
                         [](const auto& info) {
                           return Name(std::get<0>(info.param)) + FaultName(std::get<1>(info.param));
                         });

// --- An end asked for while an online command shows a box or waits -----------------

enum class OnlineMoment { DatabaseNotice, CheckRequest, Download, SuccessBox, UploadConfirmation };

std::string Name(OnlineMoment moment) {
  switch (moment) {
    case OnlineMoment::DatabaseNotice:
      return "DatabaseNotice";
    case OnlineMoment::CheckRequest:
      return "CheckRequest";
    case OnlineMoment::Download:
      return "Download";
    case OnlineMoment::SuccessBox:
      return "SuccessBox";
    case OnlineMoment::UploadConfirmation:
      return "UploadConfirmation";
  }
  return "?";
}

class EndDuringOnlineCommandTest : public EndingWorld,
                                   public ::testing::WithParamInterface<std::tuple<OnlineMoment, Ending>> {};

// The user quits while the command waits for them or for the server: the command stops
// there. No new copy starts, nothing goes to the server after the exit, and the
// database on disk is the old one or the new one whole.
TEST_P(EndDuringOnlineCommandTest, EndsWithoutRestartOrUploadAndLeavesTheDatabaseWhole) {
  const auto& [moment, ending] = GetParam();
  constexpr const char* kNewDatabase = "160801\r\nnew|c|2*2||0|0|0|0\r\n";
  // Points the update server at the address that the two answers below are registered for.
  world.registry.PutRaw(RegRoot::CurrentUser, kUpdateServerKey, kUpdateServerValue, MakeSzValue("http://update.test/"));
  const std::string publicBefore = world.files.Get("PublicData.txt").value_or("");
  // The reply names the address of the new database, which leads the command on to the download.
  // For CheckRequest it takes 2000 ms, so the command is still waiting when the end is asked for.
  world.http.Answer("http://update.test/checknew.php?act=chklib&builddate=160706", 200,
                    "shouldupdate=1;addatabase=http://update.test/PublicData.txt;",
                    moment == OnlineMoment::CheckRequest ? 2000 : 0);
  world.http.Answer("http://update.test/PublicData.txt", 200, kNewDatabase,
                    moment == OnlineMoment::Download ? 2000 : 0);
  bool asked = false;
  const auto askOnce = [&] {
    // AskToEnd runs the loop, and further boxes may call the hook again; the flag keeps it to one
    // request per test.
    if (asked) return;
    asked = true;
    AskToEnd(world, ending);
  };
  world.dialogs.WhileOpen = [&](const SimDialog& box) {
    if ((moment == OnlineMoment::DatabaseNotice && box.Text.starts_with("检测到新的弹窗数据库")) ||
        (moment == OnlineMoment::SuccessBox && box.Text.starts_with("弹窗数据库下载成功")) ||
        (moment == OnlineMoment::UploadConfirmation && box.Caption == "上传广告窗口信息到服务器")) {
      askOnce();
    }
  };
  // Posted before the command starts, because the command does not return while it waits. At 1000
  // ms the request falls in the middle of the 2000 ms delay.
  if (moment == OnlineMoment::CheckRequest || moment == OnlineMoment::Download) world.loop.PostAfter(1000, askOnce);

  if (moment == OnlineMoment::UploadConfirmation) {
    world.editorView.OnShowModal = [&](SimEditorView& view) {
      view.SetText(EditorControl::edtCaption, "xx广告");
      world.editor->btnUploadRuleClick();
    };
    world.frm->Command(MainCommand::btnNewItemClick);
  } else {
    world.frm->Command(MainCommand::btnProtectClick);
  }
  world.loop.RunFor(1000);

  // If a box's text changed, no hook would match and the end would never be asked for; this stops
  // the test with that cause instead of misleading failures below.
  ASSERT_TRUE(asked);
  ExpectEnded();
  EXPECT_TRUE(world.shell.Restarts.empty());
  for (const HttpRequest& request : world.http.Requests()) {
    EXPECT_EQ(request.Url.find("act=uploadrule"), std::string::npos) << request.Url;
  }
  const std::string publicNow = world.files.Get("PublicData.txt").value_or("");
  // A stored download carries a byte order mark in front of the server's text. Comparing whole
  // texts rules out a cut-off file or a mix of the old and the new database.
  EXPECT_TRUE(publicNow == publicBefore || publicNow == kUtf8Bom + std::string(kNewDatabase)) << publicNow;
}

// Five moments and three ways give 15 tests, with names such as DownloadLogoff.
INSTANTIATE_TEST_SUITE_P(Moments, EndDuringOnlineCommandTest,
                         ::testing::Combine(::testing::Values(OnlineMoment::DatabaseNotice, OnlineMoment::CheckRequest,
                                                              OnlineMoment::Download, OnlineMoment::SuccessBox,
                                                              OnlineMoment::UploadConfirmation),
                                            ::testing::Values(Ending::TrayMenu, Ending::OutsideClose, Ending::Logoff)),
                         [](const auto& info) {
                           return Name(std::get<0>(info.param)) + Name(std::get<1>(info.param));
                         });

// --- The end of the session ------------------------------------------------------

using SessionEndTest = EndingWorld;

TEST_F(SessionEndTest, AConfirmedChangeIsOnDiskBeforeEndSessionReturns) {
  // 确定 was pressed while an upload held the editor open (its request pumps messages):
  // the dialog has not returned its rule yet when the session ends. After WM_ENDSESSION
  // returns the process may be gone, so the write cannot wait for the dialog.
  bool writtenOnReturn = false;
  world.editorView.OnShowModal = [&](SimEditorView& view) {
    view.SetText(EditorControl::edtCaption, "just added");
    world.editor->btn1Click();
    // Proves that the confirmed rule is not on disk yet. Otherwise the check after SendEndSession
    // could pass because of an earlier write.
    ASSERT_EQ(world.Private().find("just added|"), std::string::npos);
    ASSERT_TRUE(world.view.SendQueryEndSession());
    world.view.SendEndSession(true);
    // Read at once, with no loop run in between, because only what is on disk when the call
    // returns counts.
    writtenOnReturn = world.Private().find("just added|") != std::string::npos;
  };
  world.frm->Command(MainCommand::btnNewItemClick);
  EXPECT_TRUE(writtenOnReturn);
  const std::string file = world.Private();
  const std::size_t first = file.find("just added|");
  // The rule can reach the store twice, at the session's end and when the dialog returns it.
  // Searching from first + 1 finds a second copy.
  EXPECT_EQ(file.find("just added|", first + 1), std::string::npos) << "stored twice when the dialog returned";
}

TEST_F(SessionEndTest, AConfirmedChangeIsOnDiskBeforeEndSessionReturnsEvenInsideACycle) {
  world.desktop.AddWindow({.Caption = "xx广告yy", .Process = kAdPid, .CloseDelayMs = 30});
  bool writtenOnReturn = false;
  world.loop.PostAfter(362, [&] {
    ASSERT_TRUE(world.frm->Cycle().Running());
    world.frm->Store().Apply({.Rule = TRuleInfo{.Caption = "added late"}});
    // The cycle is still running further up the stack, so the write has to happen inside this call
    // and cannot wait for the cycle to return.
    world.view.SendEndSession(true);
    writtenOnReturn = world.Private().find("added late|") != std::string::npos;
  });
  world.loop.RunFor(500);
  EXPECT_TRUE(writtenOnReturn);
  EXPECT_TRUE(world.frm->Closed());
}

TEST_F(SessionEndTest, AQueryOrACancelledEndLeavesTheProgramRunning) {
  EXPECT_TRUE(world.view.SendQueryEndSession());
  // WM_QUERYENDSESSION only asks, and WM_ENDSESSION with false says that the session goes on, so
  // neither may stop the blocking.
  world.view.SendEndSession(false);
  world.loop.RunFor(1000);
  EXPECT_FALSE(world.frm->Closed());
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
}

TEST_F(SessionEndTest, AFailedWriteShowsNoBoxThatNobodyWouldAnswer) {
  world.frm->Store().Apply({.Rule = TRuleInfo{.Caption = "unwritable"}});
  // Set after start-up, so that only the last write meets the read-only files.
  world.files.SetReadOnly(true);
  world.view.SendEndSession(true);
  EXPECT_TRUE(world.dialogs.Shown.empty());
  // The failed write must not hold up the close either.
  EXPECT_TRUE(world.frm->Closed());
}

// --- An end asked for while start-up shows a box ---------------------------------

struct StartupBoxCase {
  const char* Name;
  std::string Public;
  bool FirstStart;
  // Serves to recognize the right box: the end is asked for at the first box whose text contains
  // this.
  std::string BoxText;  // a part of the box's text
};

class EndDuringStartupTest : public ::testing::TestWithParam<std::tuple<StartupBoxCase, Ending>> {};

TEST_P(EndDuringStartupTest, EndsCleanlyOnceTheBoxIsClosed) {
  const auto& [box, ending] = GetParam();
  AppWorld world;
  // The mark is left out only for FirstStart, whose box appears because the program has not run
  // here before.
  if (!box.FirstStart) world.MarkStartedBefore();
  world.files.Put("PublicData.txt", std::string(kUtf8Bom) + box.Public);
  world.PutPrivate("161201\r\nmine||||0|0|12|12\r\n");
  const std::string before = world.Private();
  bool asked = false;
  world.dialogs.WhileOpen = [&](const SimDialog& dialog) {
    if (asked || dialog.Text.find(box.BoxText) == std::string::npos) return;
    asked = true;
    AskToEnd(world, ending);
  };
  // Creation goes on after the box is closed, so Start() returns normally, and the checks below
  // show that it neither started the timer nor showed the window.
  world.Start();
  ASSERT_TRUE(asked);
  EXPECT_TRUE(world.frm->Closed());
  EXPECT_TRUE(world.loop.QuitRequested());
  EXPECT_FALSE(world.view.IsCheckTimerEnabled());
  EXPECT_FALSE(world.view.Shown);
  EXPECT_EQ(world.Private(), before);
}

// Three boxes and three ways give nine tests. BadHeader fails on the database's first line and
// BadRuleLine on a rule below a valid one, so they stop start-up at different points.
INSTANTIATE_TEST_SUITE_P(
    Boxes, EndDuringStartupTest,
    ::testing::Combine(::testing::Values(StartupBoxCase{"BadHeader", "abc\r\nxx||||0|0|12|12\r\n", false, "abc"},
                                         StartupBoxCase{"BadRuleLine", "160706\r\nbroken|x\r\n", false, "数据异常"},
                                         StartupBoxCase{"FirstStart", "160706\r\n", true, "系统托盘"}),
                       ::testing::Values(Ending::TrayMenu, Ending::OutsideClose, Ending::Logoff)),
    [](const auto& info) { return std::string(std::get<0>(info.param).Name) + Name(std::get<1>(info.param)); });

}  // namespace
}  // namespace quellox::testing
