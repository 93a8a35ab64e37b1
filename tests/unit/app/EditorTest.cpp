// The rule editor: preparation, enabled states, validation, storing, and the window picker.
#include <gtest/gtest.h>

#include "EditorFixture.h"

namespace quellox::testing {
namespace {

// These tests drive the rule editor by calling its handlers directly, as a press on OK, Test or
// the picker would, and then read the simulated view, dialogs, desktop and sounds. PrepareEditor
// loads the fields, from a rule with its index or, given -1 and nullptr, for a new rule. btn1Click
// checks the fields, and TakeAccepted hands over the result, empty when a check failed. A pick
// fills the same fields from a window and leaves its handle in TargetWnd, which btnTestClick then
// uses. Handlers run whether or not their control is enabled, so enabled states are checked
// separately from what the handlers do.
constexpr ProcessId kAdPid = 7;
constexpr ProcessId kSilentPid = 8;

class EditorTest : public EditorFixture {
 protected:
  void SetUp() override {
    // A full device path, while the picker test expects only "ad.exe" in the process field.
    world.desktop.AddProcess(kAdPid, {"\\Device\\HarddiskVolume2\\ads\\ad.exe"});
    world.desktop.AddProcess(kSilentPid, {"\\Device\\HarddiskVolume2\\x\\silent.exe"});
    // A line holds caption, class, size, process, force-terminate, mouse click, offset X and
    // offset Y. With the public database empty, these two rules get indexes 0 and 1, which the
    // tests pass to PrepareEditor.
    StartWithOwnRules("161201\r\nforced|Cls|400*300|ad.exe|1|0|12|12\r\nclicky||||0|1|20|8\r\n");
  }
};

TEST_F(EditorTest, NewEmptiesTheFieldsAndDisablesTheOptionEdits) {
  // The "forced" rule fills all four text fields and sets force-terminate, so anything the next
  // call fails to reset shows up below.
  editor().PrepareEditor(0, &world.frm->Rules().At(0));  // leave some state behind first
  editor().PrepareEditor(-1, nullptr);
  EXPECT_EQ(editor().EditIndex, -1);
  for (const EditorControl edit :
       {EditorControl::edtCaption, EditorControl::edtClass, EditorControl::edtSize, EditorControl::edtProcName}) {
    EXPECT_EQ(view().Text(edit), "");
  }
  // Both offsets go back to 12 rather than to empty, so a new rule passes the number check without
  // the user touching them.
  EXPECT_EQ(view().Text(EditorControl::edtOffsetX), "12");
  EXPECT_EQ(view().Text(EditorControl::edtOffsetY), "12");
  EXPECT_FALSE(view().IsChecked(EditorControl::chkForceTerminate));
  EXPECT_FALSE(view().IsChecked(EditorControl::chkMouseClk));
  // Each of these depends on an option that is off for a new rule: the process name on
  // force-terminate, the offsets and the Test button on the mouse click.
  for (const EditorControl disabled :
       {EditorControl::edtProcName, EditorControl::edtOffsetX, EditorControl::edtOffsetY, EditorControl::btnTest}) {
    EXPECT_FALSE(view().IsEnabled(disabled));
  }
  EXPECT_TRUE(view().IsEnabled(EditorControl::edtCaption));
}

TEST_F(EditorTest, ModifyOfAForceTerminateRuleDisablesTheWindowFields) {
  editor().PrepareEditor(0, &world.frm->Rules().At(0));
  EXPECT_EQ(editor().EditIndex, 0);
  EXPECT_EQ(view().Text(EditorControl::edtCaption), "forced");
  EXPECT_EQ(view().Text(EditorControl::edtClass), "Cls");
  EXPECT_EQ(view().Text(EditorControl::edtSize), "400*300");
  // Force-terminate goes by process, so the window fields are disabled, yet they keep the rule's
  // texts, as the checks above show.
  EXPECT_FALSE(view().IsEnabled(EditorControl::edtCaption));
  EXPECT_FALSE(view().IsEnabled(EditorControl::edtClass));
  EXPECT_FALSE(view().IsEnabled(EditorControl::edtSize));
  EXPECT_TRUE(view().IsEnabled(EditorControl::edtProcName));
  EXPECT_TRUE(view().IsEnabled(EditorControl::lbl6));
  EXPECT_EQ(view().Text(EditorControl::edtProcName), "ad.exe");
}

TEST_F(EditorTest, ModifyOfAClickRuleEnablesTheOffsets) {
  // "clicky||||0|1|20|8" has the click flag set, which enables the offsets, here 20 and 8.
  editor().PrepareEditor(1, &world.frm->Rules().At(1));
  EXPECT_TRUE(view().IsEnabled(EditorControl::edtOffsetX));
  EXPECT_TRUE(view().IsEnabled(EditorControl::btnTest));
  EXPECT_EQ(view().Text(EditorControl::edtOffsetX), "20");
  EXPECT_EQ(view().Text(EditorControl::edtOffsetY), "8");
}

// One press of OK with the given caption and X offset, the other fields staying as PrepareEditor
// left them. Message is null both for a stored rule and for a number error; Stored tells the two
// apart.
struct OkCase {
  const char* Name;
  std::string Caption;
  std::string OffsetX;
  bool Stored;
  const char* Message;  // the box shown, or nullptr
};

class EditorOkTest : public EditorTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(EditorOkTest, ValidatesBeforeStoring) {
  editor().PrepareEditor(-1, nullptr);
  view().SetText(EditorControl::edtCaption, GetParam().Caption);
  view().SetText(EditorControl::edtOffsetX, GetParam().OffsetX);
  // ShowModal runs this callback in place of the user, so it must be set first; the result is true
  // only if btn1Click accepted the fields.
  world.editorView.OnShowModal = [this](SimEditorView&) { editor().btn1Click(); };
  const bool ok = view().ShowModal();
  EXPECT_EQ(ok, GetParam().Stored);
  EXPECT_EQ(editor().TakeAccepted().has_value(), GetParam().Stored);
  if (GetParam().Message) {
    ASSERT_EQ(world.dialogs.Shown.size(), 1u);
    EXPECT_EQ(world.dialogs.Shown[0].Text, GetParam().Message);
    // The box belongs to the editor, which is still open at that moment.
    EXPECT_EQ(world.dialogs.Shown[0].Owner, DialogOwner::Editor);
  } else if (!GetParam().Stored) {
    ASSERT_EQ(world.dialogs.Shown.size(), 1u);
    EXPECT_EQ(world.dialogs.Shown[0].Kind, SimDialogKind::Error);
    // The wording of a number error is left open, but it must quote the rejected text, such as
    // "1x", so the user can find it.
    EXPECT_NE(world.dialogs.Shown[0].Text.find(GetParam().OffsetX), std::string::npos);
  } else {
    EXPECT_TRUE(world.dialogs.Shown.empty());
  }
}

// "-3" shows that negative offsets are accepted. "99999999999" consists of digits only but does
// not fit a 32-bit integer, so it must fail like "1x" instead of wrapping round. A lone "*" is a
// valid caption, while an empty one is refused.
INSTANTIATE_TEST_SUITE_P(
    Inputs, EditorOkTest,
    ::testing::Values(OkCase{"Star", "*", "12", true, nullptr}, OkCase{"Plain", "弹窗", "-3", true, nullptr},
                      OkCase{"Empty", "", "12", false, "标题内容不能为空!"},
                      OkCase{"StartMenu", "开始", "12", false, "大哥,添加开始菜单会导致不断弹出关机窗口的,别乱来!"},
                      OkCase{"Bar", "a|b", "12", false, "标题内容不能包含 \"|\" 或换行符!"},
                      OkCase{"LineBreak", "a\r\nb", "12", false, "标题内容不能包含 \"|\" 或换行符!"},
                      OkCase{"OffsetNotANumber", "ad", "1x", false, nullptr},
                      OkCase{"OffsetTooBig", "ad", "99999999999", false, nullptr}),
    [](const auto& info) { return std::string(info.param.Name); });

// Each text field names itself when it holds what a rule line cannot.
struct NotStorableCase {
  const char* Name;
  EditorControl Field;
  const char* Message;
};

class EditorNotStorableTest : public EditorTest, public ::testing::WithParamInterface<NotStorableCase> {};

TEST_P(EditorNotStorableTest, TheBoxNamesTheField) {
  editor().PrepareEditor(-1, nullptr);
  // A valid caption is needed here, or the empty-caption check would refuse the rule as well and
  // the box might not name the field under test.
  view().SetText(EditorControl::edtCaption, "ad");
  view().SetText(GetParam().Field, "a|b");
  editor().btn1Click();
  EXPECT_FALSE(editor().TakeAccepted().has_value());
  ASSERT_EQ(world.dialogs.Shown.size(), 1u);
  EXPECT_EQ(world.dialogs.Shown[0].Text, GetParam().Message);
}

// The process field is disabled for a new rule but is still checked, since its text is stored in
// any case.
INSTANTIATE_TEST_SUITE_P(
    Fields, EditorNotStorableTest,
    ::testing::Values(NotStorableCase{"Class", EditorControl::edtClass, "类名不能包含 \"|\" 或换行符!"},
                      NotStorableCase{"Size", EditorControl::edtSize, "窗口大小不能包含 \"|\" 或换行符!"},
                      NotStorableCase{"Process", EditorControl::edtProcName, "进程名字不能包含 \"|\" 或换行符!"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EditorTest, OkStoresAllEightValuesWhateverTheEnabledStates) {
  editor().PrepareEditor(-1, nullptr);
  view().SetText(EditorControl::edtCaption, "cap");
  view().SetText(EditorControl::edtClass, "Cls");
  view().SetText(EditorControl::edtSize, "1*2");
  view().SetText(EditorControl::edtProcName, "p.exe");  // stored though force-terminate is off
  view().SetText(EditorControl::edtOffsetX, "-4");
  view().SetChecked(EditorControl::chkMouseClk, true);
  editor().btn1Click();
  const std::optional<EditedRule> stored = editor().TakeAccepted();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Index, -1);
  // The 12 is the untouched default for offset Y. The ninth value, false, comes from no field of
  // the editor.
  EXPECT_EQ(stored->Rule, (TRuleInfo{"cap", "Cls", "1*2", "p.exe", false, true, -4, 12, false}));
}

TEST_F(EditorTest, PickFillsTheFactsOfTheWindowUnderThePointer) {
  // Same process as the popup and added before it, so a pick that went by process, or ignored
  // visibility, could give class "H" instead.
  world.desktop.AddWindow({.Caption = "hidden one", .ClassName = "H", .Visible = false, .Process = kAdPid});
  const WindowHandle popup = world.desktop.AddWindow(
      {.Caption = "广告|窗口\r\nmore", .ClassName = "AdWnd", .Bounds = {100, 100, 500, 400}, .Process = kAdPid});
  world.desktop.SetCursorPos({300, 200});
  editor().PrepareEditor(-1, nullptr);
  editor().imgFocusMouseDown();
  EXPECT_EQ(world.desktop.SystemPointer(), "CurFocus");
  EXPECT_EQ(view().FocusBitmap, "ImgDrag_Empty");
  // Still before the button is released: the focus timer has to tick within these 310 ms for the
  // class to appear.
  world.loop.RunFor(310);  // the fields follow the pointer
  EXPECT_EQ(view().Text(EditorControl::edtClass), "AdWnd");
  editor().imgFocusMouseUp();

  // Width and height from the bounds: 500 - 100 = 400 and 400 - 100 = 300.
  EXPECT_EQ(view().Text(EditorControl::edtSize), "400*300");
  EXPECT_EQ(view().Text(EditorControl::edtProcName), "ad.exe");
  EXPECT_EQ(view().Text(EditorControl::edtCaption), "广告");  // the storable part before "|"
  EXPECT_EQ(view().Text(EditorControl::lblX), "X:300");
  EXPECT_EQ(view().Text(EditorControl::lblY), "Y:200");
  EXPECT_EQ(editor().TargetWnd, popup);
  // Exactly one sound, although the timer had already filled the fields during the drag: it marks
  // the release, not each update.
  EXPECT_EQ(world.shell.SoundsPlayed, std::vector<std::string>{"MusSelectTarget"});
  EXPECT_EQ(world.desktop.SystemPointer(), "");
  EXPECT_EQ(view().FocusBitmap, "ImgDrag_Focus");
  EXPECT_FALSE(view().IsFocusTimerEnabled());
}

TEST_F(EditorTest, PickOverTheDialogOrTheMainWindowChangesNothing) {
  for (const WindowHandle own : {world.editorView.Handle(), world.view.Handle()}) {
    // The window must be visible and on top for the point 5 pixels inside its corner to hit it; it
    // is hidden again below so that it cannot cover the next one.
    world.desktop.SetVisible(own, true);
    world.desktop.BringToTop(own);
    const Rect rect = *world.desktop.WindowRect(own);
    editor().PrepareEditor(-1, nullptr);
    editor().PickWindowAt({rect.Left + 5, rect.Top + 5});
    // Not even the "*" fallback is written, because no window counts as picked.
    EXPECT_EQ(view().Text(EditorControl::edtCaption), "");
    EXPECT_EQ(editor().TargetWnd, 0u);
    world.desktop.SetVisible(own, false);
  }
}

// The window pointed at, not its program's first one: explorer.exe's first window is the
// taskbar, and one ApplicationFrameHost.exe holds every Store app; a control gives its
// top-level window. A window on another virtual desktop (cloaked) is never taken.
struct PickCase {
  const char* Name;
  Point At;
  const char* Class;  // nullptr: nothing is picked
};

class PickTable : public EditorTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(PickTable, PickTakesTheTopLevelWindowUnderThePointer) {
  // All windows here share one process and the taskbar is added first, so looking up the process's
  // first window would give Shell_TrayWnd. The points rely on these bounds: (200, 300) hits only
  // the frame, (450, 120) the button inside it, and (700, 50) only the cloaked window.
  world.desktop.AddWindow(
      {.Caption = "任务栏", .ClassName = "Shell_TrayWnd", .Bounds = {0, 760, 1280, 800}, .Process = kAdPid});
  world.desktop.AddWindow({.Caption = "文档",
                           .ClassName = "Frame",
                           .Bounds = {600, 0, 900, 300},
                           .Cloaked = true,
                           .Process = kAdPid,
                           .AtBottom = true});
  const WindowHandle frame = world.desktop.AddWindow({.Caption = "应用商店广告",
                                                      .ClassName = "ApplicationFrameWindow",
                                                      .Bounds = {100, 100, 500, 400},
                                                      .Process = kAdPid});
  world.desktop.AddWindow(
      {.Caption = "关闭", .ClassName = "Button", .Bounds = {400, 110, 480, 140}, .Process = kAdPid, .Parent = frame});
  editor().PrepareEditor(-1, nullptr);
  editor().PickWindowAt(GetParam().At);
  // PrepareEditor has emptied the class field, so an empty text means that the pick wrote nothing.
  EXPECT_EQ(view().Text(EditorControl::edtClass), GetParam().Class ? GetParam().Class : "");
  EXPECT_EQ(editor().TargetWnd, GetParam().Class ? world.desktop.FindByCaption("应用商店广告") : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Points, PickTable,
    ::testing::Values(PickCase{"FrameOfAnAppWhoseProgramOwnsTheTaskbar", {200, 300}, "ApplicationFrameWindow"},
                      PickCase{"ControlGivesItsRoot", {450, 120}, "ApplicationFrameWindow"},
                      PickCase{"CloakedWindowIsNotTaken", {700, 50}, nullptr}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EditorTest, CaptionFallsBackToTheWindowUnderThePointerThenToStar) {
  // The window has no caption and its process has no other window, so no text can be found and the
  // field gets "*".
  const WindowHandle silent = world.desktop.AddWindow(
      {.Caption = "", .ClassName = "Silent", .Bounds = {0, 0, 200, 100}, .Process = kSilentPid});
  editor().PickWindowAt({50, 50});
  EXPECT_EQ(editor().TargetWnd, silent);
  EXPECT_EQ(view().Text(EditorControl::edtCaption), "*");

  world.desktop.AddWindow({.Caption = "child text",
                           .ClassName = "Button",
                           .Bounds = {10, 10, 90, 40},
                           .Process = kSilentPid,
                           .Parent = silent});
  // (50, 20) lies inside the child, whose bounds are 10 to 90 by 10 to 40, while the earlier (50,
  // 50) lies below it. The top-level window still has no caption, so the child's text is taken.
  editor().PickWindowAt({50, 20});
  EXPECT_EQ(view().Text(EditorControl::edtCaption), "child text");
}

// A hung window under the pointer answers no message: the pick costs the sends' time-outs,
// and the caption the system keeps for the window still fills the field.
TEST_F(EditorTest, PickOfAHungWindowCostsAMomentAndStillTakesItsCaption) {
  const WindowHandle hung = world.desktop.AddWindow({.Caption = "卡住的广告",
                                                     .ClassName = "Hung",
                                                     .Bounds = {0, 0, 200, 100},
                                                     .Process = kAdPid,
                                                     .OnClose = CloseReaction::Hang});
  // Time is read from the loop's clock, and the bound leaves room for at most two sends that run
  // into their time-out.
  const std::int64_t before = world.loop.NowMs();
  editor().PickWindowAt({50, 50});
  EXPECT_LE(world.loop.NowMs() - before, 2 * kTextMessageTimeoutMs);
  EXPECT_EQ(editor().TargetWnd, hung);
  EXPECT_EQ(view().Text(EditorControl::edtCaption), "卡住的广告");
  EXPECT_EQ(view().Text(EditorControl::edtClass), "Hung");
}

TEST_F(EditorTest, ASecondPressDuringADragIsIgnoredAndLostCaptureEndsTheDrag) {
  editor().imgFocusMouseDown();
  // After two presses, a single CaptureLost must still restore the pointer and the bitmap and stop
  // the timer.
  editor().imgFocusMouseDown();
  EXPECT_TRUE(view().IsFocusTimerEnabled());
  editor().CaptureLost();
  EXPECT_EQ(world.desktop.SystemPointer(), "");
  EXPECT_FALSE(view().IsFocusTimerEnabled());
  EXPECT_EQ(view().FocusBitmap, "ImgDrag_Focus");
  // A drag that loses the capture is not a completed pick, so the selection sound stays silent.
  EXPECT_TRUE(world.shell.SoundsPlayed.empty());
}

TEST_F(EditorTest, TestButtonPutsThePointerAtTheClickPointOfThePickedWindow) {
  editor().btnTestClick();  // nothing picked yet
  EXPECT_EQ(world.desktop.CursorPos(), (Point{640, 400}));

  world.desktop.AddWindow({.Caption = "ad", .Bounds = {100, 100, 500, 400}, .Process = kAdPid});
  editor().PrepareEditor(-1, nullptr);
  editor().PickWindowAt({200, 200});
  editor().btnTestClick();
  // Offset X counts leftwards from the right edge and offset Y downwards from the top: 500 - 12 =
  // 488 and 100 + 12 = 112. The button only moves the pointer; it does not click.
  EXPECT_EQ(world.desktop.CursorPos(), (Point{488, 112}));
  EXPECT_EQ(world.desktop.Clicks(), 0);

  view().SetText(EditorControl::edtOffsetY, "y");
  // Moved away from the click point, so that a jump despite the unreadable offset "y" would be
  // noticed.
  world.desktop.SetCursorPos({1, 1});
  editor().btnTestClick();
  EXPECT_EQ(world.desktop.CursorPos(), (Point{1, 1}));
  ASSERT_EQ(world.dialogs.Shown.size(), 1u);
  EXPECT_EQ(world.dialogs.Shown[0].Kind, SimDialogKind::Error);

  world.desktop.Destroy(editor().TargetWnd);
  // The offset is valid again, which leaves the destroyed window as the only reason for the
  // pointer to stay at (1, 1).
  view().SetText(EditorControl::edtOffsetY, "12");
  editor().btnTestClick();
  EXPECT_EQ(world.desktop.CursorPos(), (Point{1, 1}));
}

}  // namespace
}  // namespace quellox::testing
