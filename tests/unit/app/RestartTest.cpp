// The restart after a database update: the old copy ends only once the new one is up, and
// blocks meanwhile; when no new copy comes, it stays, gets its tray icon back and says so.
// A copy that runs below Medium integrity says so once.
#include <gtest/gtest.h>

#include <optional>

#include "AppWorld.h"
#include "online/OnlineSettings.h"
#include "system/NewCopy.h"
#include "system/RegValueForms.h"

namespace quellox::testing {
namespace {

constexpr ProcessId kAdPid = 7;
constexpr const char* kRestarting = "弹窗数据库下载成功, 软件现将自动重启!";
constexpr const char* kRestartFailed =
    "弹窗数据库下载成功, 但软件未能自动重启, 将继续运行; 新数据库将在软件下次启动时生效!";

enum class NewCopy { UpSoon, UpJustInTime, NeverUp, LauncherRefused, MutexHeldElsewhere };

struct RestartCase {
  const char* Name;
  NewCopy Copy;
  bool Restarts;    // the old copy ends
  bool Launched;    // a launcher was started
  int MinWaitedMs;  // at least this much of the clock passed inside the command
  int MaxWaitedMs;
};

class RestartTest : public ::testing::TestWithParam<RestartCase> {
 protected:
  RestartTest() {
    world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\ads\\ad.exe"});
    world.registry.PutRaw(RegRoot::CurrentUser, kUpdateServerKey, kUpdateServerValue,
                          MakeSzValue("http://update.test/"));
    world.PutPublic("160706\r\nxx广告||||0|0|12|12\r\n");
    world.MarkStartedBefore();
    world.http.Answer("http://update.test/checknew.php?act=chklib&builddate=160706", 200,
                      "shouldupdate=1;addatabase=http://update.test/PublicData.txt;");
    world.http.Answer("http://update.test/PublicData.txt", 200, "160801\r\nxx广告||||0|0|12|12\r\n");
  }

  AppWorld world;
};

TEST_P(RestartTest, TheOldCopyEndsOnlyOnceTheNewOneIsUpAndBlocksUntilThen) {
  const RestartCase& test = GetParam();
  ASSERT_TRUE(world.shell.CreateInstanceMutex(kInstanceMutexName));  // as the main routine does
  switch (test.Copy) {
    case NewCopy::UpSoon:
      world.shell.NewCopyUpAfterMs = 300;
      break;
    case NewCopy::UpJustInTime:
      world.shell.NewCopyUpAfterMs = kNewCopyWaitMs - 200;
      break;
    case NewCopy::NeverUp:
      world.shell.NewCopyUpAfterMs = std::nullopt;
      break;
    case NewCopy::LauncherRefused:
      world.shell.LauncherStarts = false;
      break;
    case NewCopy::MutexHeldElsewhere:
      world.mutexes.Names.insert(kInstanceMutexName);  // a copy with other rights on this logon
      break;
  }
  world.Start();
  // While the old copy waits, a pop-up comes and must still be closed.
  bool trayIconDuringWait = true;
  world.shell.OnRestart = [&] {
    world.loop.PostAfter(150, [&] { world.desktop.AddWindow({.Caption = "xx广告", .Process = kAdPid}); });
    trayIconDuringWait = world.view.TrayIcon;
  };

  const std::int64_t before = world.loop.NowMs();
  world.frm->Command(MainCommand::btnProtectClick);
  const std::int64_t waited = world.loop.NowMs() - before;

  EXPECT_GE(waited, test.MinWaitedMs);
  EXPECT_LE(waited, test.MaxWaitedMs);
  EXPECT_EQ(world.shell.Restarts.size(), test.Launched ? 1u : 0u);
  EXPECT_TRUE(world.dialogs.Saw(kRestarting));
  EXPECT_EQ(world.loop.QuitRequested(), test.Restarts);
  EXPECT_EQ(world.dialogs.Saw(kRestartFailed), !test.Restarts);
  if (test.Launched) {
    EXPECT_FALSE(trayIconDuringWait) << "two icons while the new copy comes up";
    if (waited > 300) {
      EXPECT_EQ(world.view.BlockRows.size(), 1u) << "nothing blocked while the old copy waited";
    }
  }
  if (test.Restarts) {
    EXPECT_FALSE(world.shell.HoldsMutex());
    EXPECT_FALSE(world.view.TrayIcon);
    return;
  }
  // This copy goes on as before: the one a second start finds, with its icon, blocking.
  EXPECT_TRUE(world.shell.HoldsMutex());
  EXPECT_TRUE(world.view.TrayIcon);
  EXPECT_TRUE(world.view.WindowEnabled);
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
  const std::size_t blocked = world.view.BlockRows.size();
  const WindowHandle later = world.desktop.AddWindow({.Caption = "xx广告 later", .Process = kAdPid});
  world.loop.RunFor(kCheckIntervalMs + 50);
  EXPECT_FALSE(world.desktop.Exists(later));
  EXPECT_EQ(world.view.BlockRows.size(), blocked + 1);
  // A new notification area after an Explorer restart brings the icon back too.
  world.view.TrayIcon = false;
  world.frm->OnTaskbarCreated();
  EXPECT_TRUE(world.view.TrayIcon);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, RestartTest,
    ::testing::Values(RestartCase{"UpSoon", NewCopy::UpSoon, true, true, 300, 400},
                      RestartCase{"UpJustInTime", NewCopy::UpJustInTime, true, true, kNewCopyWaitMs - 200,
                                  kNewCopyWaitMs},
                      RestartCase{"NeverUp", NewCopy::NeverUp, false, true, kNewCopyWaitMs, kNewCopyWaitMs + 100},
                      RestartCase{"LauncherRefused", NewCopy::LauncherRefused, false, false, 0, 0},
                      RestartCase{"MutexHeldElsewhere", NewCopy::MutexHeldElsewhere, false, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// The user ends the program while it waits for the new copy: it ends without a box.
TEST_F(RestartTest, AnExitDuringTheWaitEndsWithoutABox) {
  world.shell.NewCopyUpAfterMs = std::nullopt;
  world.Start();
  world.shell.OnRestart = [&] { world.loop.PostAfter(500, [&] { world.frm->Command(MainCommand::mniN3Click); }); };
  world.frm->Command(MainCommand::btnProtectClick);
  EXPECT_TRUE(world.frm->Closed());
  EXPECT_FALSE(world.dialogs.Saw(kRestartFailed));
  EXPECT_LT(world.loop.NowMs(), kNewCopyWaitMs);
}

struct IntegrityCase {
  IntegrityLevel Level;
  bool Notice;
};

class LowIntegrityNoticeTest : public ::testing::TestWithParam<IntegrityCase> {};

TEST_P(LowIntegrityNoticeTest, ACopyBelowMediumSaysSoOnceAtStart) {
  AppWorld world;
  world.PutPublic("160706\r\nxx广告||||0|0|12|12\r\n");
  world.MarkStartedBefore();
  world.shell.Integrity = GetParam().Level;
  world.Start();
  world.loop.RunFor(10 * kCheckIntervalMs);
  std::size_t notices = 0;
  for (const SimBalloon& balloon : world.view.Balloons) {
    if (balloon.Title == "权限不足") {
      ++notices;
      EXPECT_NE(balloon.Text.find("低权限"), std::string::npos) << balloon.Text;
    }
  }
  EXPECT_EQ(notices, GetParam().Notice ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Levels, LowIntegrityNoticeTest,
                         ::testing::Values(IntegrityCase{IntegrityLevel::Untrusted, true},
                                           IntegrityCase{IntegrityLevel::Low, true},
                                           IntegrityCase{IntegrityLevel::Medium, false},
                                           IntegrityCase{IntegrityLevel::High, false},
                                           IntegrityCase{IntegrityLevel::Unknown, false}));

}  // namespace
}  // namespace quellox::testing
