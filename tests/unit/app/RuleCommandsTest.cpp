// The rule commands New, Delete and Modify, and writing the user's rules.
#include <gtest/gtest.h>

#include "AppWorld.h"

namespace quellox::testing {
namespace {

// Drives the New, Delete and Modify commands in a simulated world and compares the rows on view,
// the rules the main form holds and the text of PrivateData.txt. The fixture starts with one
// public rule at row 0 and three private ones at rows 1 to 3. A test picks a row through Selected
// and scripts the editor or the confirm box before it sends the command, because those callbacks
// run inside the command. Some tests then run the loop briefly before they read the file, so that
// a save put off to the loop is seen too.
class RuleCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.MarkStartedBefore();
    // The save stamps the file with this date, so 2026-12-15 has to come out as 261215 in place of
    // the 161201 loaded below.
    world.loop.SetNow(LocalTime{2026, 12, 15, 10, 0, 0, 0});
    world.PutPublic("160706\r\npublic ad||||0|0|12|12\r\n");
    world.PutPrivate("161201\r\nmine 1||||0|0|12|12\r\nmine 2|C2|400*300|b.exe|1|0|3|4\r\nmine 3||||0|1|5|6\r\n");
    world.Start();
  }
  std::vector<std::string> Numbers() const {
    std::vector<std::string> numbers;
    for (const SimRuleRow& row : world.view.RuleRows) numbers.push_back(row.Number);
    return numbers;
  }
  // The editor, shown modally, is filled and confirmed as a user would.
  void EditorWillEnter(const std::string& caption) {
    // The lambda keeps its own copy of caption because it runs later, when a command shows the
    // editor, and a reference to the parameter could be dangling by then. It stays installed for
    // later editor runs until a test replaces it.
    world.editorView.OnShowModal = [this, caption](SimEditorView& view) {
      view.SetText(EditorControl::edtCaption, caption);
      world.editor->btn1Click();
    };
  }
  AppWorld world;
};

TEST_F(RuleCommandsTest, DeleteRemovesTheRowAndRewritesTheFileWithoutRenumbering) {
  // Rows count from zero and the public rule is row 0, so this is the rule numbered 3.
  world.view.Selected = 2;  // "mine 2"
  world.frm->Command(MainCommand::btnDeleteItemClick);
  ASSERT_EQ(world.dialogs.Shown.size(), 1u);
  EXPECT_EQ(world.dialogs.Shown[0].Kind, SimDialogKind::Confirm);
  EXPECT_EQ(world.dialogs.Shown[0].Caption, "警告");
  EXPECT_EQ(world.dialogs.Shown[0].Text, "您确定删除该项吗?");
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2", "4"}));
  EXPECT_EQ(world.view.RuleRows[2], (SimRuleRow{"4", "mine 3", "", "", "否"}));
  // The user goes on at the rule that took the deleted one's place, shown selected in
  // the focused list: a Modify right after opens that rule, the one the user sees.
  EXPECT_EQ(world.view.Selected, 2);
  EXPECT_EQ(world.view.FocusedList, MainList::lvData);
  // This callback leaves without pressing OK, so looking at the rule changes nothing. The check on
  // ModalRuns below is needed because a callback that did not run would let the caption check pass
  // unnoticed.
  world.editorView.OnShowModal = [](SimEditorView& view) { EXPECT_EQ(view.Text(EditorControl::edtCaption), "mine 3"); };
  world.frm->Command(MainCommand::btnModifyItemClick);
  EXPECT_EQ(world.editorView.ModalRuns, 1);

  // The public rule does not belong in this file, and the two private rules that stay keep their
  // fields as loaded.
  EXPECT_EQ(world.Private(), std::string(kUtf8Bom) + "261215\r\nmine 1||||0|0|12|12\r\nmine 3||||0|1|5|6\r\n");

  // A new row is numbered by the length of the list, not by the highest number plus one: three
  // rules are left, the new one is the fourth, and so 4 appears twice.
  EditorWillEnter("new one");
  world.frm->Command(MainCommand::btnNewItemClick);
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2", "4", "4"}));
}

TEST_F(RuleCommandsTest, DeleteAnsweredNoChangesNothing) {
  const std::optional<std::string> privateBefore = world.files.Get("PrivateData.txt");
  world.dialogs.Answers = {false};
  world.view.Selected = 1;
  world.frm->Command(MainCommand::btnDeleteItemClick);
  world.loop.RunFor(10);
  EXPECT_EQ(world.view.RuleRows.size(), 4u);
  EXPECT_EQ(world.frm->Rules().Count(), 4);
  EXPECT_EQ(world.files.Get("PrivateData.txt"), privateBefore);
}

struct RefusedCase {
  const char* Name;
  int Selected;
  bool Message;
};

class RefusedCommandTest : public RuleCommandsTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedCommandTest, PublicRuleOrNoSelectionChangesNothing) {
  const std::string before = world.Private();
  world.view.Selected = GetParam().Selected;
  world.frm->Command(MainCommand::btnDeleteItemClick);
  world.frm->Command(MainCommand::btnModifyItemClick);
  world.loop.RunFor(10);
  // Two commands were sent, so a public row gives the message twice, once for each, while a
  // selection of -1 gives none.
  const std::vector<std::string> expected =
      GetParam().Message ? std::vector<std::string>(2, "公共库不允许修改！只有自行添加的才能修改。")
                         : std::vector<std::string>{};
  EXPECT_EQ(world.dialogs.Texts(), expected);
  EXPECT_EQ(world.editorView.ModalRuns, 0);
  EXPECT_EQ(world.frm->Rules().Count(), 4);
  EXPECT_EQ(world.Private(), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, RefusedCommandTest,
                         ::testing::Values(RefusedCase{"PublicRow", 0, true}, RefusedCase{"NoSelection", -1, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RuleCommandsTest, NewAddsARowNumberedAfterTheLastAndSavesIt) {
  world.editorView.OnShowModal = [this](SimEditorView& view) {
    EXPECT_EQ(view.Text(EditorControl::edtCaption), "");
    EXPECT_EQ(view.Text(EditorControl::edtOffsetX), "12");
    view.SetText(EditorControl::edtCaption, "弹窗");
    view.SetText(EditorControl::edtProcName, "pop.exe");
    world.editor->btn1Click();
  };
  world.frm->Command(MainCommand::btnNewItemClick);
  ASSERT_EQ(world.view.RuleRows.size(), 5u);
  EXPECT_EQ(world.view.RuleRows[4], (SimRuleRow{"5", "弹窗", "", "", "否"}));
  world.loop.RunFor(1);
  EXPECT_NE(world.Private().find("弹窗|||pop.exe|0|0|12|12\r\n"), std::string::npos);
}

TEST_F(RuleCommandsTest, EditorClosedWithoutOkStoresNothing) {
  world.editorView.OnShowModal = [](SimEditorView& view) { view.SetText(EditorControl::edtCaption, "typed"); };
  const std::string before = world.Private();
  world.frm->Command(MainCommand::btnNewItemClick);
  world.loop.RunFor(10);
  EXPECT_EQ(world.frm->Rules().Count(), 4);
  EXPECT_EQ(world.Private(), before);
}

TEST_F(RuleCommandsTest, ModifyChangesTheRowInPlaceAndKeepsItsNumber) {
  world.view.Selected = 2;
  world.editorView.OnShowModal = [this](SimEditorView& view) {
    EXPECT_EQ(view.Text(EditorControl::edtCaption), "mine 2");
    EXPECT_EQ(view.Text(EditorControl::edtProcName), "b.exe");
    EXPECT_TRUE(view.IsChecked(EditorControl::chkForceTerminate));
    view.SetText(EditorControl::edtCaption, "changed");
    world.editor->btn1Click();
  };
  world.frm->Command(MainCommand::btnModifyItemClick);
  // The last column stays 否 although this rule has ForceTerminate set, so it does not show that
  // flag.
  EXPECT_EQ(world.view.RuleRows[2], (SimRuleRow{"3", "changed", "C2", "400*300", "否"}));
  world.loop.RunFor(1);
  // Only the caption was typed over. Class, size, process, flags and offsets must come back out of
  // the editor's controls unchanged.
  EXPECT_NE(world.Private().find("changed|C2|400*300|b.exe|1|0|3|4\r\n"), std::string::npos);
  EXPECT_TRUE(world.frm->Rules().At(2).ForceTerminate);
  EXPECT_FALSE(world.frm->Rules().At(2).IsPublic);
}

TEST_F(RuleCommandsTest, AFailedSaveKeepsTheOldFileAndTellsTheUser) {
  const std::string before = world.Private();
  world.files.SetReadOnly(true);
  world.view.Selected = 1;
  world.frm->Command(MainCommand::btnDeleteItemClick);
  world.loop.RunFor(1);
  EXPECT_EQ(world.Private(), before);
  ASSERT_FALSE(world.dialogs.Shown.empty());
  // The confirm box of the delete is shown before the save fails, so the error is looked for at
  // the end of the list.
  EXPECT_EQ(world.dialogs.Shown.back().Kind, SimDialogKind::Error);
  EXPECT_EQ(world.frm->Rules().Count(), 3);  // the list keeps the change
}

// Builds its own world, since the fixture would have put a private file in place before the start.
TEST(RuleCommandsWithoutPrivateFile, FirstAddCreatesTheFileWithMarkStampAndRule) {
  AppWorld world;
  world.MarkStartedBefore();
  world.loop.SetNow(LocalTime{2009, 3, 4, 10, 0, 0, 0});
  world.PutPublic("160706\r\npublic ad||||0|0|12|12\r\n");
  world.Start();
  world.editorView.OnShowModal = [&](SimEditorView& view) {
    view.SetText(EditorControl::edtCaption, "ad");
    world.editor->btn1Click();
  };
  world.frm->Command(MainCommand::btnNewItemClick);
  world.loop.RunFor(1);
  // The stamp is written without a leading zero: 2009-03-04 gives 90304, not 090304.
  EXPECT_EQ(world.Private(), std::string(kUtf8Bom) + "90304\r\nad||||0|0|12|12\r\n");
}

}  // namespace
}  // namespace quellox::testing
