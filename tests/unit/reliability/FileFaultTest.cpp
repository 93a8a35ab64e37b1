// Failed writes of the three files the program changes while it runs: the user's rules,
// the block log and the downloaded rule database. Whatever the fault, the last complete
// file stays as it was, the user gets a message box, and memory holds what it should.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "FileFaults.h"
#include "app/AppWorld.h"
#include "blocklog/BlockLog.h"
#include "online/OnlineSettings.h"
#include "online/OnlineWorld.h"
#include "rules/RuleFile.h"
#include "system/RegValueForms.h"

namespace quellox::testing {
namespace {

constexpr ProcessId kAdPid = 40;
constexpr const char* kPrivateFile = "PrivateData.txt";
constexpr const char* kLogFile = "拦截记录.txt";

std::vector<SimDialog> Errors(const SimDialogs& dialogs) {
  std::vector<SimDialog> errors;
  for (const SimDialog& shown : dialogs.Shown) {
    if (shown.Kind == SimDialogKind::Error) errors.push_back(shown);
  }
  return errors;
}

// --- PrivateData.txt through the rule commands -------------------------------------

enum class Command { New, Modify, Delete };

struct CommandCase {
  Command Which;
  std::string Name;
  int RuleCount;           // rules in memory after the command
  std::string RowCaption;  // caption of the row the command leaves at RowIndex
  int RowIndex;
};

class PrivateFileFaultTest : public ::testing::TestWithParam<std::tuple<FileFault, CommandCase>> {
 protected:
  void SetUp() override {
    world.MarkStartedBefore();
    world.loop.SetNow(LocalTime{2026, 12, 15, 10, 0, 0, 0});
    world.PutPublic("160706\r\npublic ad||||0|0|12|12\r\n");
    world.PutPrivate("161201\r\nmine 1||||0|0|12|12\r\nmine 2|C2|400*300|b.exe|1|0|3|4\r\n");
    world.Start();
  }

  void Run(Command command, const std::string& caption) {
    world.editorView.OnShowModal = [this, caption](SimEditorView& view) {
      view.SetText(EditorControl::edtCaption, caption);
      world.editor->btn1Click();
    };
    world.view.Selected = 2;  // "mine 2"
    switch (command) {
      case Command::New:
        world.frm->Command(MainCommand::btnNewItemClick);
        break;
      case Command::Modify:
        world.frm->Command(MainCommand::btnModifyItemClick);
        break;
      case Command::Delete:
        world.frm->Command(MainCommand::btnDeleteItemClick);
        break;
    }
    world.loop.RunFor(1);  // the posted save
  }

  AppWorld world;
};

TEST_P(PrivateFileFaultTest, OldFileSurvivesTheListKeepsTheChangeAndTheNextSaveWritesIt) {
  const auto& [fault, command] = GetParam();
  const std::string before = world.Private();
  Inject(world.files, fault, kPrivateFile);

  Run(command.Which, "typed");

  EXPECT_EQ(world.Private(), before);
  const std::vector<SimDialog> errors = Errors(world.dialogs);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].Text.find(kPrivateFile), std::string::npos);
  ASSERT_EQ(world.frm->Rules().Count(), command.RuleCount);
  EXPECT_EQ(world.frm->Rules().At(command.RowIndex).Caption, command.RowCaption);
  EXPECT_EQ(world.view.RuleRows.at(command.RowIndex).Caption, command.RowCaption);
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
  EXPECT_FALSE(world.loop.QuitRequested());

  // Once the disk takes writes again, the next change saves the earlier one as well.
  Clear(world.files, kPrivateFile);
  world.editorView.OnShowModal = [this](SimEditorView& view) {
    view.SetText(EditorControl::edtCaption, "later");
    world.editor->btn1Click();
  };
  world.frm->Command(MainCommand::btnNewItemClick);
  world.loop.RunFor(1);
  const RuleFileReadResult saved = ReadRuleFile(world.files, kPrivateFile, false);
  ASSERT_EQ(saved.Status, RuleFileStatus::Ok);
  ASSERT_EQ(static_cast<int>(saved.Rules.size()), command.RuleCount);  // all but the public rule, plus "later"
  EXPECT_EQ(saved.Rules.back().Caption, "later");
  EXPECT_EQ(saved.Rules.at(command.RowIndex - 1).Caption, command.RowCaption);  // no public rule on file
}

INSTANTIATE_TEST_SUITE_P(Faults, PrivateFileFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kAllFaults),
                                            ::testing::Values(CommandCase{Command::New, "New", 4, "typed", 3},
                                                              CommandCase{Command::Modify, "Modify", 3, "typed", 2},
                                                              CommandCase{Command::Delete, "Delete", 2, "mine 1", 1})),
                         [](const auto& info) {
                           return std::string(FaultName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).Name;
                         });

// --- 拦截记录.txt through the check cycle ----------------------------------------------

// A log as the program writes it is appended to; one an editor saved with a UTF-8 mark
// is rewritten whole in the code page.
struct LogCase {
  std::string Name;
  std::string Bytes;
  bool Appends;
};

class BlockLogFaultTest : public ::testing::TestWithParam<std::tuple<FileFault, LogCase>> {
 protected:
  void SetUp() override {
    world.MarkStartedBefore();
    world.PutPublic("160706\r\n广告||||0|0|12|12\r\n");
    world.files.Put(kLogFile, std::get<1>(GetParam()).Bytes);
    world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\ads\\ad.exe"});
    world.Start();
  }
  std::string Log() const { return world.files.Get(kLogFile).value_or("<missing>"); }
  void PopUp(const std::string& caption) {
    world.desktop.AddWindow({.Caption = caption, .Process = kAdPid});
    world.loop.RunFor(kCheckIntervalMs);
  }
  AppWorld world;
};

TEST_P(BlockLogFaultTest, OldLogSurvivesTheLineWaitsInMemoryAndTheTimerGoesOn) {
  const auto& [fault, log] = GetParam();
  const std::string before = Log();
  Inject(world.files, fault, kLogFile);

  PopUp("广告一");

  ASSERT_EQ(world.frm->Log().BlockLogLines().size(), 2u);
  EXPECT_EQ(world.frm->Log().BlockLogLines()[1], "广告一|ad.exe|2016/7/6 9:00:00");
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
  if (fault == FileFault::FailingRename && log.Appends) {
    // An append renames nothing, so this fault does not reach it.
    EXPECT_EQ(Log(), before + "\xB9\xE3\xB8\xE6\xD2\xBB|ad.exe|2016/7/6 9:00:00\r\n");
    EXPECT_TRUE(Errors(world.dialogs).empty());
    EXPECT_EQ(world.view.BlockRows.size(), 2u);
    return;
  }
  EXPECT_EQ(Log(), before);
  ASSERT_EQ(Errors(world.dialogs).size(), 1u);
  EXPECT_EQ(world.view.BlockRows.size(), 1u);  // no row for a record that is not on disk

  // The timer goes on; once the file can be written, both records reach it.
  Clear(world.files, kLogFile);
  PopUp("广告二");
  EXPECT_EQ(Errors(world.dialogs).size(), 1u);
  ASSERT_EQ(world.view.BlockRows.size(), 2u);
  EXPECT_EQ(world.view.BlockRows[1].Caption, "广告二");
  SimLocale locale;
  const std::vector<std::string> onDisk = DecodeBlockLog(locale, Log());
  EXPECT_EQ(onDisk, world.frm->Log().BlockLogLines());
  EXPECT_EQ(onDisk.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BlockLogFaultTest,
    ::testing::Combine(::testing::ValuesIn(kAllFaults),
                       ::testing::Values(LogCase{"AnsiLog", "old|x.exe|2016/7/5 8:00:00\r\n", true},
                                         LogCase{"EditedUtf8Log", "\xEF\xBB\xBFold|x.exe|2016/7/5 8:00:00\n", false})),
    [](const auto& info) {
      return std::string(FaultName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).Name;
    });

// --- PublicData.txt through the database update ---------------------------------------

class DatabaseFileFaultTest : public ::testing::TestWithParam<FileFault> {};

TEST_P(DatabaseFileFaultTest, OldDatabaseSurvivesAndTheProgramStaysAsItWas) {
  constexpr const char* kOld =
      "\xEF\xBB\xBF"
      "160706\r\nold|c|1*1||0|0|0|0\r\n";
  OnlineWorld world;
  world.files.Put("PublicData.txt", kOld);
  world.shell.CreateInstanceMutex("Quellox");
  world.http.Answer("http://update.test/checknew.php?act=chklib&builddate=160706", 200,
                    "shouldupdate=1;addatabase=http://update.test/PublicData.txt;");
  world.http.Answer("http://update.test/PublicData.txt", 200, "160801\r\nnew|c|2*2||0|0|0|0\r\n");
  Inject(world.files, GetParam(), "PublicData.txt");

  EXPECT_EQ(UpdateRuleDatabase(world.platform, world.mainView, world.settings, 160706),
            DatabaseUpdateOutcome::WriteFailed);

  EXPECT_EQ(world.files.Get("PublicData.txt"), kOld);
  ASSERT_FALSE(world.dialogs.Shown.empty());
  EXPECT_EQ(world.dialogs.Shown.back().Text, "新的弹窗数据库已下载, 但无法写入文件: PublicData.txt");
  EXPECT_TRUE(world.mainView.WindowEnabled);
  EXPECT_TRUE(world.mainView.TrayIcon);
  EXPECT_TRUE(world.shell.HoldsMutex());
  EXPECT_TRUE(world.shell.Restarts.empty());
  EXPECT_FALSE(world.loop.QuitRequested());
}

// A rule change whose save failed is still pending when a new database restarts the
// program: it reaches the disk before the new copy starts and reads the file, or, where
// the file still cannot be written, this copy goes on with it and the new database
// waits for the next start.
class RestartWithPendingRulesTest : public ::testing::Test {
 protected:
  // A rule added while the file cannot be written.
  void AddRuleWhileFailing(FileFault fault) {
    world.MarkStartedBefore();
    world.PutPublic("160706\r\npublic ad||||0|0|12|12\r\n");
    world.PutPrivate("161201\r\nmine 1||||0|0|12|12\r\n");
    world.registry.PutRaw(RegRoot::CurrentUser, kUpdateServerKey, kUpdateServerValue,
                          MakeSzValue("http://update.test/"));
    world.Start();
    Inject(world.files, fault, kPrivateFile);
    world.editorView.OnShowModal = [this](SimEditorView& view) {
      view.SetText(EditorControl::edtCaption, "typed");
      world.editor->btn1Click();
    };
    world.frm->Command(MainCommand::btnNewItemClick);
    world.loop.RunFor(1);  // the posted save fails
    ASSERT_EQ(world.Private().find("typed"), std::string::npos);
  }

  // Updates the database; what the rule file and the boxes were if a new copy started.
  void Update() {
    world.http.Answer("http://update.test/checknew.php?act=chklib&builddate=160706", 200,
                      "shouldupdate=1;addatabase=http://update.test/PublicData.txt;");
    world.http.Answer("http://update.test/PublicData.txt", 200, "160801\r\nnew|c|2*2||0|0|0|0\r\n");
    world.shell.OnRestart = [this] {
      privateAtRestart = world.Private();
      errorsAtRestart = Errors(world.dialogs).size();
    };
    world.frm->Command(MainCommand::btnProtectClick);
  }

  AppWorld world;
  std::string privateAtRestart;
  std::size_t errorsAtRestart = 0;
};

TEST_F(RestartWithPendingRulesTest, ThePendingChangeIsWrittenBeforeTheNewCopyStarts) {
  AddRuleWhileFailing(FileFault::FullDisk);
  Clear(world.files, kPrivateFile);
  Update();
  ASSERT_EQ(world.shell.Restarts.size(), 1u);
  EXPECT_NE(privateAtRestart.find("typed||||0|0|12|12"), std::string::npos) << privateAtRestart;
  EXPECT_NE(privateAtRestart.find("mine 1"), std::string::npos);
  EXPECT_EQ(errorsAtRestart, 1u);  // the first failed save's
}

TEST_F(RestartWithPendingRulesTest, AFileThatStillCannotBeWrittenKeepsTheChangeAndTheNewDatabaseWaits) {
  AddRuleWhileFailing(FileFault::LockedFile);  // another program holds it; the database is written
  Update();
  EXPECT_TRUE(world.shell.Restarts.empty());
  EXPECT_FALSE(world.loop.QuitRequested());
  EXPECT_TRUE(world.view.TrayIcon);
  EXPECT_TRUE(world.view.WindowEnabled);
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
  ASSERT_EQ(Errors(world.dialogs).size(), 2u);  // the failed save's and the failed write's before the restart
  EXPECT_NE(Errors(world.dialogs).back().Text.find(kPrivateFile), std::string::npos);
  EXPECT_EQ(world.dialogs.Shown.back().Text,
            "弹窗数据库下载成功, 将在软件下次启动时生效!(您手动添加的拦截数据还未保存, 所以软件暂不重启)");
  ASSERT_EQ(world.frm->Rules().Count(), 3);
  EXPECT_EQ(world.frm->Rules().At(2).Caption, "typed");

  // Once the file can be written, the change reaches it (here as the program ends).
  Clear(world.files, kPrivateFile);
  world.frm->Command(MainCommand::mniN3Click);
  ASSERT_TRUE(world.frm->Closed());
  EXPECT_NE(world.Private().find("typed||||0|0|12|12"), std::string::npos) << world.Private();

  // The next start reads the new database and the change.
  AppWorld next;
  next.MarkStartedBefore();
  next.files.Put("PublicData.txt", world.files.Get("PublicData.txt").value_or(""));
  next.files.Put(kPrivateFile, world.Private());
  next.Start();
  EXPECT_EQ(next.frm->PublicDbDate(), 160801);
  std::vector<std::string> captions;
  for (int i = 0; i < next.frm->Rules().Count(); ++i) captions.push_back(next.frm->Rules().At(i).Caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"new", "mine 1", "typed"}));
}

// A failing rename is among the online tests' update paths.
INSTANTIATE_TEST_SUITE_P(Faults, DatabaseFileFaultTest,
                         ::testing::Values(FileFault::FullDisk, FileFault::ReadOnlyDirectory, FileFault::LockedFile),
                         [](const auto& info) { return std::string(FaultName(info.param)); });

}  // namespace
}  // namespace quellox::testing
