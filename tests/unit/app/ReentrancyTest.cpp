// The closing actions pump messages while a cycle holds the rule list: commands,
// exit and timer ticks that arrive in the middle must not break the cycle, and
// blocking must go on under modal boxes and the rule editor.
#include <gtest/gtest.h>

#include "AppWorld.h"
#include "engine/CheckCycle.h"

namespace quellox::testing {
namespace {

constexpr ProcessId kAdPid = 7;

class ReentrancyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.MarkStartedBefore();
    world.PutPublic("160706\r\nxx广告||||0|0|12|12\r\n");
    world.PutPrivate("161201\r\nmine||||0|0|12|12\r\n");
    world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\ads\\ad.exe"});
    world.Start();
  }
  // A pop-up that takes a while to go, so the cycle pumps while it waits.
  WindowHandle SlowPopup(const std::string& caption = "xx广告yy") {
    return world.desktop.AddWindow(
        {.Caption = caption, .Process = kAdPid, .OnClose = CloseReaction::Close, .CloseDelayMs = 30});
  }
  AppWorld world;
};

TEST_F(ReentrancyTest, ExitDuringACycleWaitsUntilTheCycleHasReturned) {
  const WindowHandle popup = SlowPopup();
  bool ranInsideCycle = false;
  world.loop.PostAfter(362, [&] {
    ranInsideCycle = world.frm->Cycle().Running();
    world.frm->Command(MainCommand::mniN3Click);
    EXPECT_FALSE(world.frm->Closed());
  });
  world.loop.RunFor(500);
  EXPECT_TRUE(ranInsideCycle);
  EXPECT_FALSE(world.desktop.Exists(popup));
  EXPECT_EQ(world.view.BlockRows.size(), 1u);  // the cycle finished its work first
  EXPECT_TRUE(world.frm->Closed());
  EXPECT_TRUE(world.loop.QuitRequested());
}

TEST_F(ReentrancyTest, DeleteDuringACycleRunsAfterItOnTheNewList) {
  SlowPopup();
  world.view.Selected = 1;
  world.loop.PostAfter(362, [&] {
    ASSERT_TRUE(world.frm->Cycle().Running());
    world.frm->Command(MainCommand::btnDeleteItemClick);
    EXPECT_TRUE(world.dialogs.Shown.empty());  // not yet
  });
  world.loop.RunFor(500);
  EXPECT_TRUE(world.dialogs.Saw("您确定删除该项吗?"));
  EXPECT_EQ(world.frm->Rules().Count(), 1);
}

TEST_F(ReentrancyTest, RuleListReplacedInsideAPumpLeavesTheRunningCycleValid) {
  // Two slow pop-ups: the cycle walks both rules; in between, the editor's OK (which
  // is not deferred) replaces the rule vector several times.
  SlowPopup();
  SlowPopup("mine window");
  world.loop.PostAfter(362, [&] {
    for (int i = 0; i < 50; ++i) world.frm->Store().Apply({.Rule = TRuleInfo{.Caption = "extra " + std::to_string(i)}});
  });
  world.loop.RunFor(800);
  EXPECT_EQ(world.view.BlockRows.size(), 2u);
  EXPECT_EQ(world.frm->Rules().Count(), 52);
}

TEST_F(ReentrancyTest, ATickInsideACyclesPumpIsSkipped) {
  // A hung window costs the cycle a whole second of waiting, during which the timer
  // falls due again and again.
  world.desktop.AddWindow({.Caption = "xx广告 hung", .Process = kAdPid, .OnClose = CloseReaction::Hang});
  world.loop.RunFor(360 + 1200);
  // Every cycle sent WM_CLOSE once; no nested cycle sent another in the middle.
  const auto& messages = world.desktop.Messages();
  std::int64_t lastAt = -100000;
  for (const SimMessage& message : messages) {
    if (message.Message != kWmClose) continue;
    EXPECT_GE(message.AtMs - lastAt, 1000);
    lastAt = message.AtMs;
  }
}

TEST_F(ReentrancyTest, BlockingGoesOnWhileTheRuleEditorIsOpen) {
  WindowHandle popup = 0;
  world.editorView.OnShowModal = [&](SimEditorView&) {
    popup = world.desktop.AddWindow({.Caption = "xx广告yy", .Process = kAdPid});
    world.loop.RunFor(1000);
    EXPECT_FALSE(world.desktop.Exists(popup));
  };
  world.frm->Command(MainCommand::btnNewItemClick);
  EXPECT_NE(popup, 0u);
  EXPECT_EQ(world.view.BlockRows.size(), 1u);
}

TEST_F(ReentrancyTest, TheEditorIsNeverClosedByACaptionRule) {
  world.editorView.OnShowModal = [&](SimEditorView& view) {
    view.SetText(EditorControl::edtCaption, "添加/修改内容");
    world.editor->btn1Click();
  };
  world.frm->Command(MainCommand::btnNewItemClick);
  world.editorView.OnShowModal = [&](SimEditorView&) { world.loop.RunFor(2000); };
  world.frm->Command(MainCommand::btnNewItemClick);
  EXPECT_TRUE(world.desktop.Exists(world.editorView.Handle()));
  EXPECT_TRUE(world.view.BlockRows.empty());
}

TEST_F(ReentrancyTest, BlockingGoesOnUnderAConfirmBox) {
  world.view.Selected = 1;
  WindowHandle popup = 0;
  world.dialogs.WhileOpen = [&](const SimDialog&) {
    popup = world.desktop.AddWindow({.Caption = "xx广告yy", .Process = kAdPid});
    world.loop.RunFor(1000);
  };
  world.dialogs.Answers = {false};
  world.frm->Command(MainCommand::btnDeleteItemClick);
  EXPECT_FALSE(world.desktop.Exists(popup));
}

TEST_F(ReentrancyTest, AnUnwritableLogShowsOneErrorAtATimeAndTheTimerGoesOn) {
  world.files.SetReadOnly(true);
  int boxes = 0;
  world.dialogs.WhileOpen = [&](const SimDialog& dialog) {
    EXPECT_EQ(dialog.Kind, SimDialogKind::Error);
    ++boxes;
    // While the user reads the box, the timer keeps failing: no second box stacks up.
    world.desktop.AddWindow({.Caption = "xx广告 again", .Process = kAdPid});
    world.loop.RunFor(1000);
  };
  world.desktop.AddWindow({.Caption = "xx广告yy", .Process = kAdPid});
  world.loop.RunFor(400);
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(world.view.IsCheckTimerEnabled());
  EXPECT_TRUE(world.view.BlockRows.empty());
}

}  // namespace
}  // namespace quellox::testing
