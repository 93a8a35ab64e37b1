// The programs page: the protected and trusted programs seen, added and removed, and kept
// across a restart.
#include <gtest/gtest.h>

#include "AppWorld.h"
#include "app/ProgramList.h"
#include "engine/RulePolicy.h"

namespace quellox::testing {
namespace {

using Row = std::vector<std::string>;

struct NameCase {
  const char* Typed;
  const char* Name;  // empty: refused
};

class ProgramNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProgramNameTest, WhatTheUserTypedNamesAProgramFile) {
  EXPECT_EQ(ProgramNameFromInput(GetParam().Typed), GetParam().Name);
}

// A path, quotes, outer blanks and capitals are dropped, and .exe is added only where there is no
// extension: chrome becomes chrome.exe, but soffice.bin stays. A path ending in a backslash leaves
// no file name, and Windows allows neither | nor * in one.
INSTANTIATE_TEST_SUITE_P(Typed, ProgramNameTest,
                         ::testing::Values(NameCase{"Foo.EXE", "foo.exe"}, NameCase{"chrome", "chrome.exe"},
                                           NameCase{"  \"C:\\Program Files\\Ads\\AdPop.exe\" ", "adpop.exe"},
                                           NameCase{"soffice.bin", "soffice.bin"}, NameCase{"", ""},
                                           NameCase{"   ", ""}, NameCase{"C:\\Ads\\", ""}, NameCase{"a|b.exe", ""},
                                           NameCase{"a*.exe", ""}));

constexpr ProcessId kAdPid = 40;

class ProgramsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\Ads\\AdPop.exe"});
    world.MarkStartedBefore();
    world.PutPublic("160706\r\n广告||||0|0|12|12\r\n");
    world.Start();
  }
  // The old form is destroyed before the new one starts, while the simulated world stays. What the
  // new form knows of the user's choices must therefore have been stored by the old one.
  void Restart() {
    world.frm.reset();
    world.Start();
  }
  void Type(const std::string& text) { world.view.Texts[MainControl::edtProgram] = text; }
  // Both columns are compared because a program name alone does not say which list the row belongs
  // to. The result is -1 when there is no such row, so check it before using it as an index.
  int RowOf(const std::string& name, const std::string& list) const {
    const auto& rows = world.view.ProgramRows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i][0] == name && rows[i][1] == list) return static_cast<int>(i);
    }
    return -1;
  }
  // Runs one check directly instead of waiting for the timer, and reports whether the window was
  // gone when it returned. The caption must contain 广告 to match the rule, and a spared window
  // stays on the desktop.
  bool Blocked(const std::string& caption) {
    const WindowHandle window = world.desktop.AddWindow({.Caption = caption, .Process = kAdPid, .Shape = {}});
    world.frm->tmrCheckTimer();
    return !world.desktop.Exists(window);
  }

  AppWorld world;
};

TEST_F(ProgramsPageTest, ThePageStartsWithTheDefaultProtectedPrograms) {
  ASSERT_EQ(world.view.ProgramRows.size(), DefaultProtectedPrograms().size());
  const int notepad = RowOf("notepad.exe", "受保护");
  // Stops the test on -1, which the cast below would turn into a huge index.
  ASSERT_GE(notepad, 0);
  EXPECT_EQ(world.view.ProgramRows[static_cast<std::size_t>(notepad)], (Row{"notepad.exe", "受保护", "默认"}));
}

TEST_F(ProgramsPageTest, AProgramAddedToTheTrustedIsShownSelectedSparedAndKept) {
  // Shows first that the rule does close this program's windows, so that the spared window further
  // down can be put down to the trust alone.
  ASSERT_TRUE(Blocked("广告一"));
  Type("AdPop");
  world.frm->Command(MainCommand::btnAddTrustedClick);
  const int row = RowOf("adpop.exe", "信任");
  ASSERT_GE(row, 0);
  EXPECT_EQ(world.view.ProgramRows[static_cast<std::size_t>(row)], (Row{"adpop.exe", "信任", "自己添加"}));
  EXPECT_EQ(world.view.ProgramSelected, row);
  EXPECT_EQ(world.view.Texts[MainControl::edtProgram], "");
  EXPECT_FALSE(Blocked("广告二"));
  Restart();
  EXPECT_GE(RowOf("adpop.exe", "信任"), 0);
  EXPECT_TRUE(world.frm->Choices().IsTrusted("adpop.exe"));
}

TEST_F(ProgramsPageTest, AProgramAddedToTheProtectedJoinsTheDefaults) {
  Type("Foo.exe");
  world.frm->Command(MainCommand::btnAddProtectedClick);
  const int row = RowOf("foo.exe", "受保护");
  ASSERT_GE(row, 0);
  EXPECT_EQ(world.view.ProgramRows[static_cast<std::size_t>(row)][2], "自己添加");
  // One row more than the defaults: foo.exe was added and no default was lost.
  EXPECT_EQ(world.view.ProgramRows.size(), DefaultProtectedPrograms().size() + 1);
  EXPECT_TRUE(world.frm->Choices().IsProtected("foo.exe"));
}

TEST_F(ProgramsPageTest, ANameNoProgramCanHaveIsRefusedWithABox) {
  Type("C:\\Ads\\");
  world.frm->Command(MainCommand::btnAddTrustedClick);
  EXPECT_EQ(world.dialogs.Texts(), std::vector<std::string>{"请输入程序的文件名，例如 notepad.exe。"});
  // Equal to a fresh ProgramChoices, so the refused text changed neither list.
  EXPECT_EQ(world.frm->Choices(), ProgramChoices{});
  EXPECT_EQ(world.view.Texts[MainControl::edtProgram], "C:\\Ads\\");  // left for the user to mend
}

// Delete on the list asks first; a removed default is remembered as removed, and the
// selection goes to the row that took its place.
TEST_F(ProgramsPageTest, DeleteRemovesTheSelectedProgramAfterTheQuestion) {
  const int notepad = RowOf("notepad.exe", "受保护");
  world.view.ProgramSelected = notepad;
  // One No is scripted and the first Delete uses it up. The second Delete asks again and, with no
  // scripted answer left, goes through.
  world.dialogs.Answers = {false};
  world.view.SendListInput(MainList::lvPrograms, ListGesture::DeleteKey);
  EXPECT_TRUE(world.frm->Choices().IsProtected("notepad.exe"));

  world.view.SendListInput(MainList::lvPrograms, ListGesture::DeleteKey);
  EXPECT_EQ(world.dialogs.Texts(), (std::vector<std::string>{"您确定移除该程序吗?", "您确定移除该程序吗?"}));
  EXPECT_FALSE(world.frm->Choices().IsProtected("notepad.exe"));
  EXPECT_EQ(RowOf("notepad.exe", "受保护"), -1);
  // This needs a row below notepad.exe to move up; if it were the last one, its old index would
  // lie past the end.
  EXPECT_EQ(world.view.ProgramSelected, notepad);
  EXPECT_EQ(world.view.FocusedList, MainList::lvPrograms);
  Restart();
  // The defaults are filled in at each start, so the row stays away only if the removal itself was
  // stored.
  EXPECT_EQ(RowOf("notepad.exe", "受保护"), -1);
  // Added again, it is a default once more.
  Type("notepad.exe");
  world.frm->Command(MainCommand::btnAddProtectedClick);
  EXPECT_EQ(world.view.ProgramRows[static_cast<std::size_t>(RowOf("notepad.exe", "受保护"))][2], "默认");
}

TEST_F(ProgramsPageTest, TheListsMenuRemovesAndAProgramTrustedFromARecordShowsHere) {
  ASSERT_TRUE(Blocked("广告一"));
  // No block log exists before the start, so row 0 is the record that the Blocked call above has
  // just made for adpop.exe.
  world.view.BlockSelected = {0};
  world.frm->Command(MainCommand::TrustProgramsOfSelectedRecords);
  const int row = RowOf("adpop.exe", "信任");
  ASSERT_GE(row, 0);
  world.view.ProgramSelected = row;
  world.view.OnListMenu = [](MainList list, const std::vector<MenuEntry>& entries) {
    EXPECT_EQ(list, MainList::lvPrograms);
    EXPECT_EQ(entries.at(0).Text, "移除");
    // The index of the chosen entry, here 移除.
    return 0;
  };
  world.view.SendListInput(MainList::lvPrograms, ListGesture::ContextMenu);
  EXPECT_EQ(RowOf("adpop.exe", "信任"), -1);
  // The window being closed again shows that the check itself no longer trusts the program, not
  // merely that its row has gone.
  EXPECT_TRUE(Blocked("广告二"));
}

}  // namespace
}  // namespace quellox::testing
