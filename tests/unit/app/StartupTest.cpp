// Start-up: single instance, the creation steps and their failures, first and later starts.
#include <gtest/gtest.h>

#include "AppWorld.h"
#include "app/MainRoutine.h"
#include "blocklog/BlockLog.h"

namespace quellox::testing {
namespace {

constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kPublicRules =
    "160706\r\n"
    "xx广告||||0|0|12|12\r\n"
    "*|AdClass|400*300||0|0|12|12\r\n";
// The first start's notice, with where Windows 11 hides a new tray icon.
constexpr const char* kFirstRunNotice =
    "软件运行后将会自动最小化到 系统托盘 区域!\r\n\r\n"
    "找不到图标时，请点任务栏右端的“^”(显示隐藏的图标)：Windows 11 "
    "会把新程序的图标放在那里，把它拖到任务栏上即可一直显示。";

RegValue Dword(std::uint32_t v) {
  return {RegType::Dword,
          {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
           static_cast<unsigned char>(v >> 24)}};
}

TEST(StartupTest, FirstStartSwitchesAutostartOnShowsNoticeAndWindow) {
  AppWorld world;
  world.PutPublic(kPublicRules);
  world.Start();

  const auto run = world.registry.GetRaw(RegRoot::CurrentUser, kRunKey, "QUELLOX");
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->Type, RegType::Sz);
  EXPECT_EQ(world.registry.GetRaw(RegRoot::CurrentUser, "SOFTWARE\\quellox", "FirstTimeRun"), Dword(0));
  EXPECT_EQ(world.dialogs.Texts(), std::vector<std::string>{kFirstRunNotice});
  EXPECT_TRUE(world.frm->ShowOnStart());
  EXPECT_TRUE(world.view.Shown);
  EXPECT_TRUE(world.view.Visible[MainControl::ImgBtn1]);
  EXPECT_TRUE(world.view.Visible[MainControl::btnStartOn]);
  EXPECT_FALSE(world.view.Visible[MainControl::btnStartOff]);
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
  EXPECT_EQ(world.shell.CurrentDirectory, "C:\\Program Files\\Quellox");
}

TEST(StartupTest, LaterStartShowsOnlyTheTrayIconAndLoadsEverything) {
  AppWorld world;
  world.MarkStartedBefore();
  world.PutPublic(kPublicRules);
  world.PutPrivate("161201\r\nmy ad|||x.exe|1|1|-5|7\r\n");
  world.files.Put("拦截记录.txt", "a|b.exe|2016/7/6 9:05:05\r\nc|d.exe|2016/7/6 9:06:00\r\n");
  world.Start();

  EXPECT_TRUE(world.dialogs.Shown.empty());
  EXPECT_FALSE(world.frm->ShowOnStart());
  EXPECT_FALSE(world.view.Shown);
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
  EXPECT_FALSE(world.view.Visible[MainControl::btnStartOn]);  // the Run value is missing: autostart off
  EXPECT_TRUE(world.view.Visible[MainControl::btnStartOff]);
  EXPECT_EQ(world.view.Page, MainPage::tsMain);
  EXPECT_EQ(world.view.Texts[MainControl::lblSoftVersion], "3.01");
  EXPECT_EQ(world.view.Texts[MainControl::lblAboutSoftVer], "3.01");
  EXPECT_EQ(world.view.Texts[MainControl::lblAboutSoftUpdate], "20160706");
  EXPECT_EQ(world.view.Texts[MainControl::lblAboutLibUpdate], "20160706");
  EXPECT_EQ(world.frm->PublicDbDate(), 160706);

  const std::vector<SimRuleRow> expected{
      {"1", "xx广告", "", "", "是"}, {"2", "*", "AdClass", "400*300", "是"}, {"3", "my ad", "", "", "否"}};
  EXPECT_EQ(world.view.RuleRows, expected);
  ASSERT_EQ(world.frm->Rules().Count(), 3);
  EXPECT_TRUE(world.frm->Rules().At(2).ForceTerminate);
  EXPECT_EQ(world.frm->Rules().At(2).OffsetX, -5);
  EXPECT_EQ(world.view.BlockRows.size(), 2u);
  EXPECT_EQ(world.view.CounterText(), "0002");
}

TEST(StartupTest, MissingPublicDatabaseEndsTheProgramBeforeAnythingLoads) {
  AppWorld world;
  world.PutPrivate("161201\r\nmine||||0|0|12|12\r\n");
  world.Start();

  EXPECT_EQ(world.dialogs.Texts(), std::vector<std::string>{"找不到公共弹窗数据库文件:PublicData.txt\r\n"
                                                            "查找的文件夹: C:\\Program Files\\Quellox"});
  EXPECT_TRUE(world.loop.QuitRequested());
  EXPECT_EQ(world.loop.ExitCode(), 0);
  EXPECT_FALSE(world.view.IsCheckTimerEnabled());
  EXPECT_TRUE(world.view.RuleRows.empty());
  // The settings key is made, but the first-start steps never ran.
  EXPECT_TRUE(world.registry.KeyExists(RegRoot::CurrentUser, "SOFTWARE\\quellox"));
  EXPECT_FALSE(world.registry.GetRaw(RegRoot::CurrentUser, "SOFTWARE\\quellox", "FirstTimeRun").has_value());
  EXPECT_FALSE(world.registry.GetRaw(RegRoot::CurrentUser, kRunKey, "QUELLOX").has_value());
}

TEST(StartupTest, MalformedRuleLineKeepsEarlierRulesAndQuitsAfterCreation) {
  AppWorld world;
  world.MarkStartedBefore();
  world.PutPublic("160706\r\nfirst||||0|0|12|12\r\nbroken||||0|0|x|12\r\nlater||||0|0|12|12\r\n");
  world.Start();

  EXPECT_EQ(world.dialogs.Texts(), std::vector<std::string>{"数据异常! 请重新更新软件!"});
  EXPECT_TRUE(world.loop.QuitRequested());
  ASSERT_EQ(world.view.RuleRows.size(), 1u);
  EXPECT_EQ(world.view.RuleRows[0].Caption, "first");
  // The remaining creation steps still ran.
  EXPECT_EQ(world.frm->PublicDbDate(), 160706);
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
}

TEST(StartupTest, HeaderThatIsNotANumberIsReportedAndStartUpGoesOn) {
  AppWorld world;
  world.MarkStartedBefore();
  world.PutPublic("abc\r\nxx广告||||0|0|12|12\r\n");
  world.PutPrivate("161201\r\nmine 1||||0|0|12|12\r\nmine 2||||0|0|12|12\r\n");
  world.files.Put("拦截记录.txt", "a|b.exe|2016/7/6 9:05:05\r\n");
  world.Start();

  ASSERT_EQ(world.dialogs.Shown.size(), 1u);
  EXPECT_EQ(world.dialogs.Shown[0].Kind, SimDialogKind::Error);
  EXPECT_NE(world.dialogs.Shown[0].Text.find("abc"), std::string::npos);
  EXPECT_EQ(world.frm->PublicDbDate(), 0);
  EXPECT_EQ(world.view.RuleRows.size(), 3u);
  EXPECT_EQ(world.view.BlockRows.size(), 1u);
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
  EXPECT_FALSE(world.loop.QuitRequested());

  // A new rule is written beside the user's earlier ones, not instead of them.
  world.editorView.OnShowModal = [&](SimEditorView& view) {
    view.SetText(EditorControl::edtCaption, "new one");
    world.editor->btn1Click();
  };
  world.frm->Command(MainCommand::btnNewItemClick);
  world.loop.RunFor(1);
  const std::string saved = world.Private();
  for (const char* rule : {"mine 1|", "mine 2|", "new one|"}) EXPECT_NE(saved.find(rule), std::string::npos) << rule;
}

// The date is read as the server and the download check read it: what they would not
// take is no date here either (the database check then offers the server's database).
TEST(StartupTest, HeaderWithASignOrASpaceIsNoDate) {
  for (const std::string header : {" 160706", "+160706", "160706 "}) {
    AppWorld world;
    world.MarkStartedBefore();
    world.PutPublic(header + "\r\nxx广告||||0|0|12|12\r\n");
    world.Start();
    EXPECT_EQ(world.frm->PublicDbDate(), 0) << header;
    ASSERT_EQ(world.dialogs.Shown.size(), 1u) << header;
    EXPECT_EQ(world.dialogs.Shown[0].Kind, SimDialogKind::Error);
    EXPECT_EQ(world.view.RuleRows.size(), 1u);
    EXPECT_TRUE(world.view.IsCheckTimerEnabled());
  }
}

TEST(StartupTest, HeaderThatIsNotANumberStillRunsTheFirstStart) {
  AppWorld world;
  world.PutPublic("abc\r\nxx广告||||0|0|12|12\r\n");
  world.Start();
  EXPECT_TRUE(world.dialogs.Saw(kFirstRunNotice));
  EXPECT_TRUE(world.view.Shown);
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
}

// A user file without a byte of rule data is a user without rules of their own.
class EmptyPrivateFileTest : public ::testing::TestWithParam<std::string> {};

TEST_P(EmptyPrivateFileTest, MeansNoUserRulesAndTheNextSaveWritesIt) {
  AppWorld world;
  world.MarkStartedBefore();
  world.PutPublic(kPublicRules);
  world.files.Put("PrivateData.txt", GetParam());
  world.Start();

  EXPECT_TRUE(world.dialogs.Shown.empty());
  EXPECT_FALSE(world.loop.QuitRequested());
  EXPECT_EQ(world.view.RuleRows.size(), 2u);
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());

  world.frm->Store().Apply({.Rule = TRuleInfo{.Caption = "mine"}});
  world.frm->SavePrivateRules();
  EXPECT_EQ(world.Private(), std::string(kUtf8Bom) + "160706\r\nmine||||0|0|0|0\r\n");
}

INSTANTIATE_TEST_SUITE_P(Files, EmptyPrivateFileTest, ::testing::Values(std::string(), std::string(kUtf8Bom)),
                         [](const auto& info) { return info.param.empty() ? "ZeroBytes" : "OnlyAByteOrderMark"; });

// Files that hold no readable rule data are reported like a malformed line and are
// never written over, so the user's rules cannot silently vanish.
struct UnreadableCase {
  const char* Name;
  std::string Bytes;
};

class UnreadablePrivateFileTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadablePrivateFileTest, IsReportedAndNeverOverwritten) {
  AppWorld world;
  world.MarkStartedBefore();
  world.PutPublic(kPublicRules);
  world.files.Put("PrivateData.txt", GetParam().Bytes);
  world.Start();

  EXPECT_TRUE(world.dialogs.Saw("数据异常! 请重新更新软件!"));
  EXPECT_TRUE(world.loop.QuitRequested());
  world.frm->SavePrivateRules();
  EXPECT_EQ(world.files.Get("PrivateData.txt"), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadablePrivateFileTest,
                         ::testing::Values(UnreadableCase{"OnlyAZero", std::string("\0", 1)},
                                           UnreadableCase{"InvalidUtf8", "161201\r\nab\xff\xfe||||0|0|1|1\r\n"},
                                           UnreadableCase{"Malformed", "161201\r\nok||||0|0|1|1\r\nbad|x\r\n"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(StartupTest, EmptyPublicDatabaseIsReportedAndTheProgramEnds) {
  AppWorld world;
  world.MarkStartedBefore();
  world.files.Put("PublicData.txt", "");
  world.Start();
  EXPECT_TRUE(world.dialogs.Saw("数据异常! 请重新更新软件!"));
  EXPECT_TRUE(world.loop.QuitRequested());
  EXPECT_EQ(world.files.Get("PublicData.txt"), "");
}

// Another program (a scanner, a backup, an editor) holds one of the files at logon. A
// hold that ends within the file system's wait costs start-up nothing; a longer one is
// said once, and blocking goes on whatever the file.
struct HeldFileCase {
  const char* Name;
  const char* File;
  int HeldMs;  // 0: held until the case lets it go
  // What the user is told, once; empty: nothing.
  std::string Notice;
  int RulesLoaded;
  std::size_t RowsLoaded;
};

class StartWithHeldFileTest : public ::testing::TestWithParam<HeldFileCase> {
 protected:
  static constexpr ProcessId kAdPid = 7;
  void SetUp() override {
    world.MarkStartedBefore();
    world.PutPublic(kPublicRules);
    world.PutPrivate("161201\r\nmy ad|||x.exe|0|0|-5|7\r\n");
    world.files.Put("拦截记录.txt", "a|b.exe|2016/7/6 8:05:05\r\nc|d.exe|2016/7/6 8:06:00\r\n");
    world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\ads\\ad.exe"});
  }
  // A pop-up that the public rule and the user's rule both close; whether it went.
  bool PopUpGoes(const std::string& caption) {
    const WindowHandle popup = world.desktop.AddWindow({.Caption = caption, .Process = kAdPid});
    world.loop.RunFor(kCheckIntervalMs + 50);
    return !world.desktop.Exists(popup);
  }

  AppWorld world;
};

TEST_P(StartWithHeldFileTest, IsReadAfterTheWaitOrSaidOnceAndBlockingGoesOn) {
  const HeldFileCase& c = GetParam();
  if (c.HeldMs > 0) {
    world.files.HoldFor(c.File, c.HeldMs);
  } else {
    world.files.Lock(c.File);
  }
  world.Start();

  if (c.Notice.empty()) {
    EXPECT_TRUE(world.dialogs.Shown.empty());
  } else {
    ASSERT_EQ(world.dialogs.Shown.size(), 1u);
    EXPECT_NE(world.dialogs.Shown[0].Text.find(c.Notice), std::string::npos) << world.dialogs.Shown[0].Text;
  }
  EXPECT_FALSE(world.loop.QuitRequested());
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
  EXPECT_EQ(world.frm->PublicDbDate(), std::string(c.File) == "PublicData.txt" && c.HeldMs == 0 ? 0 : 160706);
  EXPECT_EQ(world.frm->Rules().Count(), c.RulesLoaded);
  EXPECT_EQ(world.view.BlockRows.size(), c.RowsLoaded);

  // Blocking runs while the file is still held, without a further word.
  EXPECT_TRUE(PopUpGoes("xx广告 my ad one"));
  world.files.Unlock(c.File);
  EXPECT_TRUE(PopUpGoes("xx广告 my ad two"));
  EXPECT_EQ(world.dialogs.Shown.size(), c.Notice.empty() ? 0u : 1u);

  // Nothing the files held is lost: the earlier records stay before the new ones, and the
  // user's rules are still there (a later save writes them only when they were read).
  const std::vector<std::string> onDisk = DecodeBlockLog(world.locale, world.files.Get("拦截记录.txt").value_or(""));
  ASSERT_EQ(onDisk.size(), 4u);
  EXPECT_EQ(onDisk[0], "a|b.exe|2016/7/6 8:05:05");
  EXPECT_EQ(onDisk[1], "c|d.exe|2016/7/6 8:06:00");
  EXPECT_EQ(onDisk[2].substr(0, onDisk[2].find('|')), "xx广告 my ad one");
  EXPECT_EQ(onDisk[3].substr(0, onDisk[3].find('|')), "xx广告 my ad two");
  EXPECT_EQ(world.view.BlockRows.front().Caption, "a");
  EXPECT_EQ(world.view.BlockRows.back().Caption, "xx广告 my ad two");
  world.frm->SavePrivateRules();
  EXPECT_NE(world.Private().find("my ad|||x.exe"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartWithHeldFileTest,
    ::testing::Values(HeldFileCase{"DatabaseHeldForAMoment", "PublicData.txt", 300, "", 3, 2},
                      HeldFileCase{"OwnRulesHeldForAMoment", "PrivateData.txt", 300, "", 3, 2},
                      HeldFileCase{"LogHeldForAMoment", "拦截记录.txt", 300, "", 3, 2},
                      HeldFileCase{"OwnRulesHeldUntilAfterStart", "PrivateData.txt", 0, "PrivateData.txt", 2, 2},
                      HeldFileCase{"DatabaseHeldUntilAfterStart", "PublicData.txt", 0, "PublicData.txt", 1, 2},
                      HeldFileCase{"LogHeldUntilAfterStart", "拦截记录.txt", 0, "无法读取拦截记录文件: 拦截记录.txt", 3,
                                   0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MainRoutineTest, SecondStartShowsTheFirstInstanceAndEnds) {
  AppWorld first;
  first.MarkStartedBefore();
  first.PutPublic(kPublicRules);
  ASSERT_FALSE(IsSecondInstance(first.platform, false));
  first.Start();

  // A second process of the same logon: same mutexes, same desktop.
  SimShell secondShell{first.mutexes};
  Platform second{first.desktop, first.registry, first.files, first.locale,  first.http,
                  secondShell,   first.dialogs,  first.loop,  first.verifier};
  const std::size_t sentBefore = first.desktop.Messages().size();
  EXPECT_TRUE(IsSecondInstance(second, false));
  ASSERT_FALSE(first.desktop.Messages().empty());
  EXPECT_EQ(first.desktop.Messages().back().Window, first.view.Handle());
  EXPECT_EQ(first.desktop.Messages().back().Message, UM_SHOWMAIN);
  // The first copy may take the foreground, and is told so before it is asked to show.
  using Allowed = std::vector<std::pair<ProcessId, std::size_t>>;
  EXPECT_EQ(first.desktop.ForegroundAllowed(), (Allowed{{kOwnPid, sentBefore}}));
}

TEST(MainRoutineTest, AnArgumentSkipsTheTestAndCreatesNoMutex) {
  AppWorld world;
  SimShell withArgument{world.mutexes};
  Platform withArgs{world.desktop, world.registry, world.files, world.locale,  world.http,
                    withArgument,  world.dialogs,  world.loop,  world.verifier};
  EXPECT_FALSE(IsSecondInstance(withArgs, true));
  EXPECT_FALSE(withArgument.HoldsMutex());
  // A later start without arguments is not stopped by it.
  EXPECT_FALSE(IsSecondInstance(world.platform, false));
}

TEST(MainRoutineTest, SecondStartWithoutAFirstWindowStillEnds) {
  AppWorld world;
  SimShell firstShell{world.mutexes};
  ASSERT_TRUE(firstShell.CreateInstanceMutex("Quellox"));
  world.desktop.Destroy(world.view.Handle());
  EXPECT_TRUE(IsSecondInstance(world.platform, false));
}

}  // namespace
}  // namespace quellox::testing
