// Where the program keeps what it writes: beside itself when it may (portable use), and
// in the user's local application data folder when the program folder is read-only, as
// under Program Files for an ordinary user on Windows.
#include <gtest/gtest.h>

#include "AppWorld.h"
#include "blocklog/BlockLog.h"
#include "online/OnlineSettings.h"
#include "system/RegValueForms.h"

namespace quellox::testing {
namespace {

constexpr ProcessId kAdPid = 7;
const std::string kProgramDir = "C:\\Program Files\\Quellox";
const std::string kLocalAppData = "C:\\Users\\user\\AppData\\Local";
const std::string kDataDir = kLocalAppData + "\\Quellox";
const std::string kShipped = std::string(kUtf8Bom) + "160706\r\nxx广告||||0|0|12|12\r\n";
const std::string kDownloaded = "160801\r\nxx广告||||0|0|12|12\r\nnew ad||||0|0|12|12\r\n";

// One machine: the files and the registry outlive a copy of the program.
struct Machine {
  SimFileSystem Files;
  SimRegistry Registry;
};

class DataFolderTest : public ::testing::Test {
 protected:
  DataFolderTest() {
    machine.Files.AddDirectory(kLocalAppData);
    machine.Files.Put(kProgramDir + "\\PublicData.txt", kShipped);
    machine.Registry.PutRaw(RegRoot::CurrentUser, kUpdateServerKey, kUpdateServerValue,
                            MakeSzValue("http://update.test/"));
  }

  // A copy of the program starts on the machine; its files follow its current directory.
  std::unique_ptr<AppWorld> StartCopy() {
    auto world = std::make_unique<AppWorld>();
    world->files = machine.Files;
    world->files.SetClock(&world->loop);
    world->registry = machine.Registry;
    world->shell.OnSetCurrentDirectory = [w = world.get()](const std::string& dir) {
      return w->files.SetCurrentDirectory(dir);
    };
    world->desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\ads\\ad.exe"});
    world->MarkStartedBefore();
    world->Start();
    return world;
  }
  void Keep(const AppWorld& world) {
    machine.Files = world.files;
    machine.Registry = world.registry;
  }

  Machine machine;
};

std::vector<SimDialog> Errors(const SimDialogs& dialogs) {
  std::vector<SimDialog> errors;
  for (const SimDialog& dialog : dialogs.Shown) {
    if (dialog.Kind == SimDialogKind::Error) errors.push_back(dialog);
  }
  return errors;
}

TEST_F(DataFolderTest, ReadOnlyProgramFolderThroughStartBlockEditUpdateAndRestart) {
  machine.Files.SetReadOnlyDirectory(kProgramDir);
  std::unique_ptr<AppWorld> world = StartCopy();
  EXPECT_TRUE(world->dialogs.Shown.empty());
  EXPECT_EQ(world->shell.CurrentDirectory, kDataDir);
  EXPECT_EQ(world->files.Get(kDataDir + "\\PublicData.txt"), kShipped);

  const WindowHandle popup = world->desktop.AddWindow({.Caption = "xx广告yy", .Process = kAdPid});
  world->loop.RunFor(kCheckIntervalMs + 100);
  EXPECT_FALSE(world->desktop.Exists(popup));
  EXPECT_NE(world->files.Get(kDataDir + "\\拦截记录.txt").value_or("").find("ad.exe"), std::string::npos);

  world->editorView.OnShowModal = [&](SimEditorView& view) {
    view.SetText(EditorControl::edtCaption, "弹窗");
    world->editor->btn1Click();
  };
  world->frm->Command(MainCommand::btnNewItemClick);
  world->loop.RunFor(1);
  EXPECT_NE(world->files.Get(kDataDir + "\\PrivateData.txt").value_or("").find("弹窗|||"), std::string::npos);

  world->http.Answer("http://update.test/checknew.php?act=chklib&builddate=160706", 200,
                     "shouldupdate=1;addatabase=http://update.test/PublicData.txt;");
  world->http.Answer("http://update.test/PublicData.txt", 200, kDownloaded);
  world->frm->Command(MainCommand::btnProtectClick);
  EXPECT_EQ(world->shell.Restarts.size(), 1u);
  EXPECT_TRUE(Errors(world->dialogs).empty());
  EXPECT_TRUE(world->dialogs.Saw("弹窗数据库下载成功, 软件现将自动重启!"));
  Keep(*world);

  // The new copy finds all of it, and the downloaded database is newer than the shipped one.
  std::unique_ptr<AppWorld> next = StartCopy();
  EXPECT_TRUE(next->dialogs.Shown.empty());
  EXPECT_NE(next->files.Get(kDataDir + "\\PublicData.txt").value_or("").find("160801\r\n"), std::string::npos);
  EXPECT_EQ(next->frm->Rules().Count(), 3);
  EXPECT_EQ(next->view.BlockRows.size(), 1u);
  // Nothing was written beside the program.
  for (const std::string& path : next->files.Paths()) {
    if (path.starts_with(kProgramDir)) {
      EXPECT_EQ(path, kProgramDir + "\\PublicData.txt");
    }
  }
  EXPECT_EQ(next->files.Get(kProgramDir + "\\PublicData.txt"), kShipped);
}

// A newer program brings a newer database than the one kept from before; an older one
// does not replace a downloaded one.
TEST_F(DataFolderTest, TheNewerDatabaseWins) {
  machine.Files.SetReadOnlyDirectory(kProgramDir);
  machine.Files.Put(kDataDir + "\\PublicData.txt", "160101\r\nold ad||||0|0|12|12\r\n");
  std::unique_ptr<AppWorld> world = StartCopy();
  EXPECT_EQ(world->files.Get(kDataDir + "\\PublicData.txt"), kShipped);

  machine.Files.Put(kDataDir + "\\PublicData.txt", kDownloaded);
  world = StartCopy();
  EXPECT_EQ(world->files.Get(kDataDir + "\\PublicData.txt"), kDownloaded);
  EXPECT_TRUE(world->dialogs.Shown.empty());
}

// Portable use stays as it was: everything beside the program.
TEST_F(DataFolderTest, WritableProgramFolderKeepsEverythingBesideTheProgram) {
  std::unique_ptr<AppWorld> world = StartCopy();
  EXPECT_EQ(world->shell.CurrentDirectory, kProgramDir);
  world->desktop.AddWindow({.Caption = "xx广告yy", .Process = kAdPid});
  world->loop.RunFor(kCheckIntervalMs + 100);
  EXPECT_TRUE(world->files.Get(kProgramDir + "\\拦截记录.txt").has_value());
  for (const std::string& path : world->files.Paths()) EXPECT_FALSE(path.starts_with(kLocalAppData)) << path;
}

// The user's files decide where the program works, whatever happened to the program
// folder's rights since the last start; and where nothing can be written, blocking goes on
// with a single word about it.
struct FolderCase {
  const char* Name;
  void (*Before)(SimFileSystem&);  // the machine as the last start left it
  std::string ExpectedDir;
  bool Writable;  // false: one notice at start, and no box for any block
};

const std::string kOwnRules = std::string(kUtf8Bom) + "161201\r\nmy ad|||x.exe|0|0|-5|7\r\n";
const std::string kOldLog = "a|b.exe|2016/7/6 8:05:05\r\nc|d.exe|2016/7/6 8:06:00\r\n";
const std::string kOldSide = "0 P 1 xx广告 00000000\r\n";

void UserFilesIn(SimFileSystem& files, const std::string& dir) {
  files.Put(dir + "\\PrivateData.txt", kOwnRules);
  files.Put(dir + "\\拦截记录.txt", kOldLog);
  files.Put(dir + "\\拦截记录规则.txt", kOldSide);
}

class DataFolderCaseTest : public DataFolderTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(DataFolderCaseTest, TheUserFilesAreFoundAndTenPopUpsAreBlocked) {
  const FolderCase& c = GetParam();
  c.Before(machine.Files);
  const std::optional<std::string> sideBefore = machine.Files.Get(c.ExpectedDir + "\\拦截记录规则.txt");
  std::unique_ptr<AppWorld> world = StartCopy();

  EXPECT_EQ(world->shell.CurrentDirectory, c.ExpectedDir);
  ASSERT_EQ(world->frm->Rules().Count(), 2);
  EXPECT_EQ(world->frm->Rules().At(1).Caption, "my ad");
  ASSERT_EQ(world->view.BlockRows.size(), 2u);
  EXPECT_EQ(world->view.BlockRows[0].Caption, "a");
  EXPECT_EQ(world->dialogs.Shown.size(), c.Writable ? 0u : 1u);

  for (int i = 1; i <= 10; ++i) {
    const WindowHandle popup = world->desktop.AddWindow({.Caption = "xx广告 " + std::to_string(i), .Process = kAdPid});
    world->loop.RunFor(kCheckIntervalMs + 50);
    EXPECT_FALSE(world->desktop.Exists(popup)) << i;
  }
  EXPECT_EQ(world->dialogs.Shown.size(), c.Writable ? 0u : 1u);
  EXPECT_TRUE(world->view.IsCheckTimerEnabled());

  const std::string log = world->files.Get(c.ExpectedDir + "\\拦截记录.txt").value_or("");
  if (c.Writable) {
    EXPECT_EQ(log.rfind(kOldLog, 0), 0u) << log;
    EXPECT_EQ(DecodeBlockLog(world->locale, log).size(), 12u);
    // The side file went with the log: the earlier entry is still there.
    EXPECT_EQ(world->files.Get(c.ExpectedDir + "\\拦截记录规则.txt").value_or("").rfind(kOldSide, 0), 0u);
  } else {
    EXPECT_EQ(log, kOldLog);
    EXPECT_EQ(world->files.Get(c.ExpectedDir + "\\拦截记录规则.txt"), sideBefore);
  }
  // The program folder holds nothing new.
  if (c.ExpectedDir != kProgramDir) {
    for (const std::string& path : world->files.Paths()) {
      if (path.starts_with(kProgramDir)) {
        EXPECT_EQ(world->files.Get(path), machine.Files.Get(path)) << path;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, DataFolderCaseTest,
                         ::testing::Values(
                             // An earlier start found the program folder read-only; now it can be written.
                             FolderCase{"ProgramFolderBecameWritable",
                                        [](SimFileSystem& files) { UserFilesIn(files, kDataDir); }, kDataDir, true},
                             // A portable copy kept everything beside itself; now its folder is read-only.
                             FolderCase{"ProgramFolderTurnedReadOnlyWithTheUserFilesBesideIt",
                                        [](SimFileSystem& files) {
                                          UserFilesIn(files, kProgramDir);
                                          files.SetReadOnlyDirectory(kProgramDir);
                                        },
                                        kDataDir, true},
                             FolderCase{"NeitherFolderCanBeWritten",
                                        [](SimFileSystem& files) {
                                          UserFilesIn(files, kProgramDir);
                                          files.SetReadOnlyDirectory(kProgramDir);
                                          files.SetReadOnlyDirectory(kLocalAppData);
                                        },
                                        kProgramDir, false},
                             // The per-user folder is there, empty, and read-only too: it has nothing to show.
                             FolderCase{"BothReadOnlyWithAnEmptyLocalFolder",
                                        [](SimFileSystem& files) {
                                          UserFilesIn(files, kProgramDir);
                                          files.SetReadOnlyDirectory(kProgramDir);
                                          files.AddDirectory(kDataDir);
                                          files.SetReadOnlyDirectory(kDataDir);
                                        },
                                        kProgramDir, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quellox::testing
