// Deleting a user's rule through the real list and tool button.
#include <gtest/gtest.h>

#include "driver/Files.h"
#include "driver/Input.h"
#include "driver/ListViewReader.h"
#include "driver/MessageBoxes.h"
#include "driver/ScenarioFixture.h"
#include "driver/Screenshot.h"
#include "driver/WindowFinder.h"
#include "platform/win32/app/ControlIds.h"

namespace quellox::e2e {
namespace {

// Runs the program on two public and three private rules and drives the delete button with real
// clicks. The fixture writes both rule files before the start, then finds the list and the button
// in the main window. A test selects a row, clicks delete, answers the box that comes up and
// checks both the list and the private file's bytes.
constexpr const char* kPublicReadOnly = "公共库不允许修改！只有自行添加的才能修改。";

const std::vector<std::string> kPublicRules = {"公共一||||0|0|12|12", "*|PubClass|200*100||0|0|12|12"};
// The last rule ends in 0|1|20|8 where the first has 0|0|12|12, so the rewrite after a deletion
// must carry its own values through.
const std::vector<std::string> kPrivateRules = {"我的一|MyClass|||0|0|12|12", "我的二||300*200|x.exe|1|0|-5|12",
                                                "我的三||||0|1|20|8"};

class RuleDeleteTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    MarkFirstRunDone();
    Session().WritePublicRules(kPublicRules);
    Session().WritePrivateRules(kPrivateRules);
    // Read back before the program starts, so later comparisons are against the exact bytes on
    // disk.
    originalPrivate_ = Session().ReadFile(kPrivateDataFile);
    ASSERT_NO_FATAL_FAILURE(StartAndShow());
    list_ = FindDescendantById(main_, mainid::lvData);
    deleteButton_ = FindDescendantById(main_, mainid::btnDeleteItem);
    ASSERT_NE(list_, nullptr);
    ASSERT_NE(deleteButton_, nullptr);
  }

  // Rows count from 0 across both databases: 0 and 1 are public, 2 to 4 private.
  void SelectRow(int row) { ASSERT_TRUE(ClickListRow(list_, row)) << "row " << row; }

  // Leaves the box open: the caller checks that one came and answers it.
  MessageBoxInfo ClickDelete() {
    ClickAt(Centre(ScreenRect(deleteButton_)));
    return WaitForMessageBox(Pid(), Millis{5000});
  }

  std::vector<std::string> Numbers() {
    std::vector<std::string> numbers;
    for (const ListRow& row : ReadListView(list_)) numbers.push_back(row.at(0));
    return numbers;
  }

  HWND list_ = nullptr;
  HWND deleteButton_ = nullptr;
  std::string originalPrivate_;
};

TEST_F(RuleDeleteTest, ListShowsPublicThenPrivateRules) {
  const std::vector<ListRow> expected = {{"1", "公共一", "", "", "是", "启用", "0"},
                                         {"2", "*", "PubClass", "200*100", "是", "启用", "0"},
                                         {"3", "我的一", "MyClass", "", "否", "启用", "0"},
                                         {"4", "我的二", "", "300*200", "否", "启用", "0"},
                                         {"5", "我的三", "", "", "否", "启用", "0"}};
  EXPECT_EQ(ReadListView(list_), expected);
}

// Row 3 is the rule numbered 4, kPrivateRules[1], so entries 0 and 2 stay, under a line with
// today's stamp.
TEST_F(RuleDeleteTest, DeletingAUserRuleRewritesPrivateData) {
  SelectRow(3);
  const MessageBoxInfo confirm = ClickDelete();
  ASSERT_TRUE(confirm) << "no confirmation";
  EXPECT_EQ(confirm.Caption, "警告");
  EXPECT_EQ(confirm.Text, "您确定删除该项吗?");
  SaveScreenshot("delete-confirmation");
  ASSERT_TRUE(PressButtonId(confirm, IDYES));

  const std::string expected = RuleFileBytes({TodayStampText(), kPrivateRules[0], kPrivateRules[2]});
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Session().ReadFile(kPrivateDataFile) == expected; }))
      << "PrivateData.txt holds: " << Session().ReadFile(kPrivateDataFile);
  // The remaining rows keep their numbers: 4 is gone and 5 is not moved up.
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2", "3", "5"}));
}

TEST_F(RuleDeleteTest, AnsweringNoKeepsEverything) {
  SelectRow(2);
  const MessageBoxInfo confirm = ClickDelete();
  ASSERT_TRUE(confirm);
  ASSERT_TRUE(PressButtonId(confirm, IDNO));
  // Watched for half a second, since a write could still follow the closing of the box.
  EXPECT_TRUE(HoldsFor(Millis{500}, [&] { return Session().ReadFile(kPrivateDataFile) == originalPrivate_; }));
  EXPECT_EQ(Numbers().size(), 5u);
}

TEST_F(RuleDeleteTest, PublicRuleCannotBeDeleted) {
  SelectRow(1);
  const MessageBoxInfo refusal = ClickDelete();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal.Text, kPublicReadOnly);
  ASSERT_TRUE(PressButtonId(refusal, IDOK));
  EXPECT_EQ(Numbers().size(), 5u);
  EXPECT_EQ(Session().ReadFile(kPrivateDataFile), originalPrivate_);
}

}  // namespace
}  // namespace quellox::e2e
