// Two copies of the program on one data folder (two users of one portable folder, or the
// old and the new copy of a restart): one works on the files, the other keeps its hands off.
#include <gtest/gtest.h>

#include "AppWorld.h"
#include "blocklog/BlockLog.h"

namespace quellox::testing {
namespace {

constexpr ProcessId kAdPid = 7;
constexpr const char* kLock = "Quellox.lock";
const std::string kLog = "a|b.exe|2016/7/6 8:05:05\r\n";

struct LockCase {
  const char* Name;
  int HeldMs;  // 0: by another copy that goes on running
  bool Writes;
};

class FolderLockTest : public ::testing::TestWithParam<LockCase> {};

TEST_P(FolderLockTest, OneCopyWritesTheOtherSaysSoOnceAndBlocksWithoutWriting) {
  const LockCase& c = GetParam();
  AppWorld world;
  world.MarkStartedBefore();
  world.PutPublic("160706\r\nxx广告||||0|0|12|12\r\n");
  world.PutPrivate("161201\r\nmine||||0|0|12|12\r\n");
  world.files.Put("拦截记录.txt", kLog);
  world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\ads\\ad.exe"});
  if (c.HeldMs > 0) {
    world.files.HoldFor(kLock, c.HeldMs);
  } else {
    world.files.Lock(kLock);
  }
  const std::string privateBefore = world.Private();
  world.Start();

  ASSERT_EQ(world.dialogs.Shown.size(), c.Writes ? 0u : 1u);
  if (!c.Writes) {
    EXPECT_NE(world.dialogs.Shown[0].Text.find("另一个 Quellox 正在使用数据文件夹"), std::string::npos);
  }
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
  EXPECT_EQ(world.frm->Rules().Count(), 2);

  for (const char* caption : {"xx广告 1", "xx广告 2", "xx广告 3"}) {
    const WindowHandle popup = world.desktop.AddWindow({.Caption = caption, .Process = kAdPid});
    world.loop.RunFor(kCheckIntervalMs + 50);
    EXPECT_FALSE(world.desktop.Exists(popup)) << caption;
  }
  world.frm->Store().Apply({.Rule = TRuleInfo{.Caption = "added"}});
  world.frm->SavePrivateRules();

  EXPECT_EQ(world.dialogs.Shown.size(), c.Writes ? 0u : 1u);
  const std::string log = DecodeBlockLogText(world.locale, world.files.Get("拦截记录.txt").value_or(""));
  if (c.Writes) {
    EXPECT_NE(log.find("xx广告 3|ad.exe"), std::string::npos) << log;
    EXPECT_NE(world.Private().find("added|"), std::string::npos);
  } else {
    EXPECT_EQ(log, kLog);
    EXPECT_EQ(world.Private(), privateBefore);
  }
  // The lock goes with the program: the next copy takes it.
  world.frm->Command(MainCommand::mniN3Click);
  ASSERT_TRUE(world.frm->Closed());
  if (c.Writes) {
    EXPECT_NE(world.files.LockFile(kLock), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Copies, FolderLockTest,
                         ::testing::Values(LockCase{"HeldByAnotherCopyThatRunsOn", 0, false},
                                           LockCase{"LetGoByARestartsOldCopy", 1500, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quellox::testing
