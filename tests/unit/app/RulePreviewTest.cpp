// The rule editor tries a rule on the desktop as it is: how many windows it matches now,
// a few of them, and the question before saving one that reaches too far.
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "engine/RulePolicy.h"

namespace quellox::testing {
namespace {

// Checks how the editor judges a rule against the windows open at the moment: the match count, the
// short list beside it, and whether saving asks first. The fixture opens a fixed set of windows
// from four programs of different standing: an ordinary one, a protected one, a trusted one and
// the shell. Tests load a rule with PrepareEditor and press OK with btn1Click, or send the New
// command with a scripted modal run. The answers to the question are set beforehand, and
// TakeAccepted or the private file tells whether the rule was stored.
constexpr ProcessId kAdPid = 31;
constexpr ProcessId kNotepadPid = 32;
constexpr ProcessId kToolPid = 33;
constexpr ProcessId kShellPid = 34;

class RulePreviewTest : public EditorFixture {
 protected:
  void SetUp() override {
    world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\Ads\\adpop.exe"});
    world.desktop.AddProcess(kNotepadPid, {"\\Device\\HarddiskVolume2\\Windows\\notepad.exe"});
    world.desktop.AddProcess(kToolPid, {"\\Device\\HarddiskVolume2\\Tools\\tool.exe"});
    world.desktop.AddProcess(kShellPid, {"\\Device\\HarddiskVolume2\\Windows\\explorer.exe"});
    StartWithOwnRules("161201\r\n");
    // Uses the main form, so the start has to come first. Trusting tool.exe is what makes a match
    // on its window a reason to ask.
    world.frm->ChangeChoices([](ProgramChoices& choices) { choices.AddTrusted("tool.exe"); });

    // The captions overlap, so a part of one picks a known set: 热点弹窗 finds A and B, while 热点 finds
    // the notepad window as well and gives 3. Another window with such a caption would shift the
    // counts in several tests.
    Show("热点弹窗 A", kAdPid);
    Show("热点弹窗 B", kAdPid);
    // On another virtual desktop: not among the windows the user sees.
    world.desktop.AddWindow({.Caption = "热点弹窗 C", .Cloaked = true, .Process = kAdPid, .Shape = {}});
    Show("今日热点.txt - 记事本", kNotepadPid);
    Show("工具提示", kToolPid);
    Show("资料", kShellPid);
    world.desktop.AddWindow(
        {.Caption = "大广告", .ClassName = "AdCls", .Bounds = {0, 0, 300, 200}, .Process = kAdPid, .Shape = {}});
    // Five windows share 头条新闻 and the next one carries only 新闻. The two searches thus fall on
    // either side of the limit: 5 matches save at once, 6 ask.
    for (int i = 1; i <= 5; ++i) Show("头条新闻 " + std::to_string(i), kAdPid);
    Show("新闻 6", kAdPid);
  }

  // A window added later lies above the earlier ones, so the order of these calls decides the
  // order in the match list.
  WindowHandle Show(const std::string& caption, ProcessId pid) {
    return world.desktop.AddWindow({.Caption = caption, .Process = pid, .Shape = {}});
  }
};

// Count and Asks are given separately because neither follows from the other: a rule that matches
// nothing now can still ask, and one that matches five windows need not.
struct PreviewCase {
  const char* Name;
  TRuleInfo Rule;
  std::size_t Count;
  bool Asks;
};

class RulePreviewTableTest : public RulePreviewTest, public ::testing::WithParamInterface<PreviewCase> {};

// What the count says and whether 确定 asks; 否 saves nothing and keeps the dialog, 是 saves.
TEST_P(RulePreviewTableTest, CountsTheWindowsAndAsksBeforeSavingOneThatReachesTooFar) {
  const PreviewCase& c = GetParam();
  editor().PrepareEditor(-1, &c.Rule);
  const RulePreviewResult preview = editor().UpdatePreview();
  EXPECT_EQ(preview.Windows.size(), c.Count);
  EXPECT_EQ(view().Text(EditorControl::lblMatchCount), "当前匹配 " + std::to_string(c.Count) + " 个窗口");
  EXPECT_EQ(preview.Asks(), c.Asks);

  // The first question gets 否 and the second 是. A rule that raises no question uses up neither and
  // is accepted on the first press.
  world.dialogs.Answers = {false, true};
  editor().btn1Click();
  if (c.Asks) {
    ASSERT_EQ(world.dialogs.Shown.size(), 1u);
    EXPECT_EQ(world.dialogs.Shown[0].Kind, SimDialogKind::Confirm);
    EXPECT_EQ(world.dialogs.Shown[0].Caption, "保存规则");
    EXPECT_EQ(world.dialogs.Shown[0].Owner, DialogOwner::Editor);
    EXPECT_FALSE(editor().TakeAccepted()) << "否 saved the rule";
    editor().btn1Click();
    ASSERT_EQ(world.dialogs.Shown.size(), 2u);
  } else {
    EXPECT_TRUE(world.dialogs.Shown.empty());
  }
  // Either way the rule is accepted by now. Comparing it whole shows that its fields passed
  // through the editor's controls unchanged.
  const std::optional<EditedRule> saved = editor().TakeAccepted();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->Rule, c.Rule);
}

// A caption is searched for as part of the title, * accepts any title, and class and size must fit
// as well where given: AdCls counts 1 at 300*200 and 0 at 1*1. A process name finds windows
// without a fitting caption only together with ForceTerminate, so notepad.exe counts 1 with it and
// 0 without. A rule that fits one of the program's own titles asks even at a count of 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, RulePreviewTableTest,
    ::testing::Values(
        PreviewCase{"TwoPopups", {.Caption = "热点弹窗"}, 2, false},
        PreviewCase{"ProtectedProgram", {.Caption = "记事本"}, 1, true},
        PreviewCase{"TrustedProgram", {.Caption = "工具"}, 1, true}, PreviewCase{"Shell", {.Caption = "资料"}, 1, true},
        PreviewCase{"FiveAtOnce", {.Caption = "头条新闻"}, 5, false},
        PreviewCase{"SixAtOnce", {.Caption = "新闻"}, 6, true},
        PreviewCase{"ClassAndSize", {.Caption = "*", .ClassName = "AdCls", .SizeText = "300*200"}, 1, false},
        PreviewCase{"ClassOfAnotherSize", {.Caption = "*", .ClassName = "AdCls", .SizeText = "1*1"}, 0, false},
        PreviewCase{"CaptionOfAnotherClass", {.Caption = "大广告", .ClassName = "Other"}, 0, false},
        PreviewCase{"ByProcess", {.Caption = "无此标题", .ProcName = "notepad.exe", .ForceTerminate = true}, 1, true},
        PreviewCase{"ProcessNameWithoutForceTerminate", {.Caption = "无此标题", .ProcName = "notepad.exe"}, 0, false},
        PreviewCase{"MainWindow", {.Caption = "Quellox v"}, 1, true},
        PreviewCase{"EditorItself", {.Caption = "修改内容"}, 1, true},
        PreviewCase{"OwnBoxNotShownNow", {.Caption = "上传广告窗口"}, 0, true},
        PreviewCase{"Nothing", {.Caption = "没有这个窗口"}, 0, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RulePreviewTest, ListsTheFirstFewWindowsWithTheirProgramsAndWhyTheyMatter) {
  const TRuleInfo rule{.Caption = "热点"};
  editor().PrepareEditor(-1, &rule);
  EXPECT_EQ(view().Text(EditorControl::lblMatchCount), "当前匹配 3 个窗口");
  // Topmost first, as the check cycle meets them.
  EXPECT_EQ(view().Text(EditorControl::lstMatches),
            "今日热点.txt - 记事本 — notepad.exe (受保护的程序)\r\n热点弹窗 B — adpop.exe\r\n热点弹窗 A — adpop.exe");

  const TRuleInfo many{.Caption = "新闻"};
  editor().PrepareEditor(-1, &many);
  EXPECT_EQ(view().Text(EditorControl::lblMatchCount), "当前匹配 6 个窗口");
  // Six windows match, but the list stops at three, while the count above keeps the full number.
  EXPECT_EQ(view().Text(EditorControl::lstMatches),
            "新闻 6 — adpop.exe\r\n头条新闻 5 — adpop.exe\r\n头条新闻 4 — adpop.exe");
}

// The shell is a concern of its own: taken off the protected programs, a rule reaching the
// taskbar or a folder window still asks.
TEST_F(RulePreviewTest, TheShellStillAsksWhenItIsNoLongerProtected) {
  world.frm->ChangeChoices([](ProgramChoices& choices) { choices.RemoveProtected("explorer.exe"); });
  // Bounds are left, top, right and bottom, so the window is 1280 wide and 800 - 760 = 40 high,
  // which is the SizeText of the second rule below.
  world.desktop.AddWindow({.Caption = "任务栏",
                           .ClassName = "Shell_TrayWnd",
                           .Bounds = {0, 760, 1280, 800},
                           .Process = kShellPid,
                           .Shape = {.ToolWindow = true}});
  const TRuleInfo rules[] = {{.Caption = "资料"},
                             {.Caption = "*", .ClassName = "Shell_TrayWnd", .SizeText = "1280*40"}};
  for (const TRuleInfo& rule : rules) {
    editor().PrepareEditor(-1, &rule);
    const RulePreviewResult preview = editor().UpdatePreview();
    ASSERT_EQ(preview.Windows.size(), 1u) << rule.Caption;
    // The reason is checked along with the question, since asking for some other cause would not
    // show that the shell counts by itself.
    EXPECT_EQ(preview.Windows[0].Why, Concern::Shell) << rule.Caption;
    EXPECT_TRUE(preview.Asks()) << rule.Caption;
  }
}

TEST_F(RulePreviewTest, TheQuestionNamesWhatTheRuleWouldCloseConcernsFirst) {
  const TRuleInfo rule{.Caption = "热点"};
  editor().PrepareEditor(-1, &rule);
  world.dialogs.Answers = {false};
  editor().btn1Click();
  ASSERT_EQ(world.dialogs.Shown.size(), 1u);
  EXPECT_EQ(world.dialogs.Shown[0].Text,
            "这条规则现在会关闭以下 3 个窗口:\r\n"
            "今日热点.txt - 记事本 — notepad.exe (受保护的程序)\r\n"
            "热点弹窗 B — adpop.exe\r\n"
            "热点弹窗 A — adpop.exe\r\n"
            "确定要保存吗?");

  // Drops the first question, so that the size check below counts the next one alone.
  world.dialogs.Shown.clear();
  // Only a part of the title is given, yet the question quotes the whole of it. No such window is
  // open, so the text speaks of the moment it appears and lists no matches.
  const TRuleInfo own{.Caption = "上传广告窗口信息"};
  editor().PrepareEditor(-1, &own);
  editor().btn1Click();
  ASSERT_EQ(world.dialogs.Shown.size(), 1u);
  EXPECT_EQ(world.dialogs.Shown[0].Text,
            "这条规则会在 Quellox 自己的窗口「上传广告窗口信息到服务器」出现时关闭它。\r\n确定要保存吗?");
}

TEST_F(RulePreviewTest, TheCountFollowsTheTypingOnTheNextTickAndTheDesktopWithinASecond) {
  world.editorView.OnShowModal = [this](SimEditorView& shown) {
    EXPECT_TRUE(shown.IsPreviewTimerEnabled());
    // The caption of a new rule is empty, and that matches nothing rather than every window.
    EXPECT_EQ(shown.Text(EditorControl::lblMatchCount), "当前匹配 0 个窗口");
    shown.UserTypes(EditorControl::edtCaption, "热");
    // 热 alone would count 3, with the notepad window, and 热点弹 counts 2, so the 2 after the tick
    // shows that the last text was used.
    shown.UserTypes(EditorControl::edtCaption, "热点弹");
    // Typing alone looks at nothing: the next tick does, once.
    EXPECT_EQ(shown.Text(EditorControl::lblMatchCount), "当前匹配 0 个窗口");
    world.loop.RunFor(kPreviewIntervalMs);
    EXPECT_EQ(shown.Text(EditorControl::lblMatchCount), "当前匹配 2 个窗口");

    // A pop-up that comes while the user waits is counted without a key pressed.
    Show("热点弹窗 C", kAdPid);
    world.loop.RunFor(1000);
    EXPECT_EQ(shown.Text(EditorControl::lblMatchCount), "当前匹配 3 个窗口");
  };
  world.frm->Command(MainCommand::btnNewItemClick);
  // The modal run ended without OK, and the timer has to stop in that case too.
  EXPECT_FALSE(world.editorView.IsPreviewTimerEnabled());
}

TEST_F(RulePreviewTest, NoReturnsToTheEditorWithNothingSavedAndYesSaves) {
  const std::string before = world.Private();
  int asked = 0;
  world.dialogs.Answers = {false, true};
  world.dialogs.WhileOpen = [&](const SimDialog&) { ++asked; };
  world.editorView.OnShowModal = [&](SimEditorView& shown) {
    shown.UserTypes(EditorControl::edtCaption, "记事本");
    editor().btn1Click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(shown.Showing) << "否 closed the editor";
    // Gives a save put off to the loop the time to reach the file, so the comparison would catch
    // it.
    world.loop.RunFor(10);
    EXPECT_EQ(world.Private(), before);
    EXPECT_EQ(world.frm->Rules().Count(), 0);
    // The same text asks again, since an earlier 否 is not remembered; this time the answer is 是.
    editor().btn1Click();
    EXPECT_EQ(asked, 2);
  };
  world.frm->Command(MainCommand::btnNewItemClick);
  world.loop.RunFor(10);
  ASSERT_EQ(world.frm->Rules().Count(), 1);
  // The fields the user left alone are saved with their starting values: no class, size or
  // process, both flags 0 and both offsets 12.
  EXPECT_NE(world.Private().find("记事本||||0|0|12|12\r\n"), std::string::npos) << world.Private();
}

}  // namespace
}  // namespace quellox::testing
