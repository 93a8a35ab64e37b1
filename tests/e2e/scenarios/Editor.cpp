// The rule editor: picking a pop-up with the crosshair by a real drag, storing it, changing
// a rule, and the test button.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "driver/Files.h"
#include "driver/Input.h"
#include "driver/ListViewReader.h"
#include "driver/ScenarioFixture.h"
#include "driver/Screenshot.h"
#include "driver/Text.h"
#include "driver/WindowFinder.h"
#include "platform/win32/app/ControlIds.h"

namespace quellox::e2e {
namespace {

// Right of the main window's buttons and below the centred editor, so neither covers the
// other and the drop point is the pop-up's own.
constexpr int kPopupX = 880;
constexpr int kPopupY = 480;
// Fields are split by |: caption, class, size, process, then four numbers. The sixth field turns 1
// when chkMouseClk is ticked, and the last two are the click offsets. Here only the caption is
// filled in.
const char* const kPrivateRule = "我的||||0|0|12|12";

// Width and height are compared as well as the pixels, so two captures with equal pixel counts but
// different shapes do not match.
bool SamePixels(const Pixels& a, const Pixels& b) {
  return a.Width == b.Width && a.Height == b.Height && a.Bgra == b.Bgra;
}

// One colour all over: nothing painted yet.
bool IsPlain(const Pixels& pixels) {
  // front() is reached only inside the loop, so an empty capture never calls it and counts as
  // plain; DragCrosshairTo then goes on waiting.
  for (uint32_t pixel : pixels.Bgra) {
    if (pixel != pixels.Bgra.front()) return false;
  }
  return true;
}

int DarkPixels(const Pixels& pixels) {
  int dark = 0;
  for (uint32_t pixel : pixels.Bgra) {
    // The top byte is left out and the three colour bytes are added, giving 0 to 765. A grey of
    // 0x404040 sums to 192 and counts as dark; 0x808080 sums to 384 and does not.
    const int sum = int((pixel >> 16) & 0xFF) + int((pixel >> 8) & 0xFF) + int(pixel & 0xFF);
    dark += sum < 200 ? 1 : 0;
  }
  return dark;
}

// The ids of the shown controls anywhere in the dialog whose rectangles meet control's,
// other than a container that holds it.
std::vector<int> ShownControlsOver(HWND editor, HWND control) {
  std::vector<int> found;
  const RECT own = ScreenRect(control);
  for (HWND other : Children(editor)) {
    // IsChild is true for a container at any depth above control. Without that test the group
    // around a label would be reported as covering it.
    if (other == control || ::IsChild(other, control) || !IsShown(other)) continue;
    RECT both{};
    const RECT theirs = ScreenRect(other);
    // IntersectRect returns zero for an empty intersection, so neighbours that merely share an
    // edge are not reported.
    if (::IntersectRect(&both, &own, &theirs)) found.push_back(::GetDlgCtrlID(other));
  }
  return found;
}

// Each test begins with two rows, the public rule first and the private one second. The row counts
// and the numbers "2" and "3" expected below rest on that.
class EditorTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    MarkFirstRunDone();
    Session().WritePublicRules({"广告||||0|0|12|12"});
    Session().WritePrivateRules({kPrivateRule});
    // A fatal failure inside a helper returns only from that helper. This wrapper stops SetUp too,
    // before main_ is used. The rule files are written earlier so that they are in place when the
    // program starts.
    ASSERT_NO_FATAL_FAILURE(StartAndShow());
    list_ = FindDescendantById(main_, mainid::lvData);
    ASSERT_NE(list_, nullptr);
  }

  // Rows count from zero here, while the list shows numbers from one: row 1 is the private rule,
  // displayed as "2".
  void SelectRow(int row) { ASSERT_TRUE(ClickListRow(list_, row)) << "row " << row; }

  static std::string Text(HWND editor, int id) { return WindowText(FindDescendantById(editor, id)); }
  static void ClickControl(HWND editor, int id) { ClickAt(Centre(ScreenRect(FindDescendantById(editor, id)))); }

  static bool PressOk(HWND editor) {
    ClickControl(editor, editorid::btn1);
    // IsWindowVisible is also false for a handle whose window has been destroyed, so a hidden
    // dialog and a destroyed one both count as ended.
    return PollUntil(Millis{3000}, [&] { return !::IsWindowVisible(editor); });
  }

  // Drags the crosshair onto target with real input; the icon as it looked before, while
  // held, and after the drop.
  struct IconLooks {
    Pixels Before, Held, After;
  };
  // Takes three captures of the same screen rectangle around one press, move and release. The
  // waits in here do not fail the test; a change that never came shows up in the returned
  // pictures, which the caller compares.
  static IconLooks DragCrosshairTo(HWND editor, POINT target) {
    HWND crosshair = FindDescendantById(editor, editorid::imgFocus);
    const RECT iconRect = ScreenRect(crosshair);
    IconLooks looks;
    // The dialog has only just been shown: wait until the icon is painted and holds still.
    PollUntil(Millis{2000}, [&] {
      // Two captures 100 ms apart must agree and show more than one colour. Before is taken anew
      // on each try, so it ends as the latest picture.
      looks.Before = CaptureScreen(iconRect);
      ::Sleep(100);
      return !IsPlain(looks.Before) && SamePixels(CaptureScreen(iconRect), looks.Before);
    });
    const POINT from = Centre(iconRect);
    MoveCursor(from);
    Press(Button::Left);
    constexpr int kSteps = 12;
    for (int step = 1; step <= kSteps; ++step) {
      // Multiplying before dividing keeps the integer steps even and makes the last one land
      // exactly on target. From x = 400 to 1080, step 2 gives 400 + 1360 / 12 = 513 and step 12
      // gives 1080.
      MoveCursor(POINT{from.x + (target.x - from.x) * step / kSteps, from.y + (target.y - from.y) * step / kSteps});
      // By the second step the pointer has covered a sixth of the way with the button still down,
      // so the held look can be captured before the drop.
      if (step == 2) {
        PollUntil(Millis{1000}, [&] { return !SamePixels(CaptureScreen(iconRect), looks.Before); });
        looks.Held = CaptureScreen(iconRect);
      }
    }
    Release(Button::Left);
    PollUntil(Millis{2000}, [&] { return SamePixels(CaptureScreen(iconRect), looks.Before); });
    looks.After = CaptureScreen(iconRect);
    return looks;
  }

  // Types text into the caption as a user would leave it: set, then clicked into.
  static void FocusCaptionWith(HWND editor, const std::string& text) {
    HWND caption = FindDescendantById(editor, editorid::edtCaption);
    SetControlText(caption, text);
    ClickAt(Centre(ScreenRect(caption)));
    // Key presses go to whichever control has the focus, so callers must not press one before the
    // click has taken effect.
    PollUntil(Millis{2000}, [&] { return FocusOf(editor) == caption; });
  }

  // The control that has the keyboard focus in the editor's thread.
  static HWND FocusOf(HWND editor) {
    // The editor belongs to another process, whose focus GetFocus would not report.
    // GetGUIThreadInfo fails unless cbSize is set first. A null result means either that the call
    // failed or that no control has the focus.
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(editor, nullptr), &info)) return nullptr;
    return info.hwndFocus;
  }

  HWND list_ = nullptr;
};

TEST_F(EditorTest, DraggingTheCrosshairOntoAPopupFillsTheFieldsAndOkStoresTheRule) {
  const Popup popup =
      Session().StartPopup({{.Caption = "拾取目标", .ClassName = "QxPickClass", .X = kPopupX, .Y = kPopupY}});
  ASSERT_TRUE(popup);
  HWND editor = OpenEditor();
  ASSERT_NE(editor, nullptr) << "the editor did not open";
  EXPECT_EQ(WindowText(editor), "添加/修改内容");

  const POINT target = Centre(ScreenRect(popup.Windows[0]));
  const IconLooks icon = DragCrosshairTo(editor, target);
  EXPECT_FALSE(SamePixels(icon.Held, icon.Before)) << "the crosshair stayed in the icon during the drag";
  EXPECT_TRUE(SamePixels(icon.After, icon.Before)) << "the icon did not get its crosshair back";
  // The size text serves as the sign that the drop has been handled; the other fields are then
  // read once, without waiting.
  EXPECT_TRUE(PollUntil(Millis{2000}, [&] { return Text(editor, editorid::edtSize) == "400*300"; }));
  SaveScreenshot("editor-after-pick", editor);
  EXPECT_EQ(Text(editor, editorid::edtClass), "QxPickClass");
  EXPECT_EQ(Text(editor, editorid::edtProcName), "quellox_popup.exe");
  EXPECT_EQ(Text(editor, editorid::edtCaption), "拾取目标");
  EXPECT_EQ(Text(editor, editorid::lblX), "X:" + std::to_string(target.x));
  EXPECT_EQ(Text(editor, editorid::lblY), "Y:" + std::to_string(target.y));
  // The picked point is there for the user to read: shown inside the dialog, on no other
  // control, its text drawn.
  RECT client{};
  ::GetClientRect(editor, &client);
  for (const int id : {editorid::lblX, editorid::lblY}) {
    SCOPED_TRACE("pick label " + std::to_string(id));
    HWND label = FindDescendantById(editor, id);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(IsShown(label));
    const RECT own = RectInClient(editor, label);
    RECT inside{};
    // The intersection equals the label's own rectangle only when the whole label lies within the
    // client area; a label cut off at an edge gives a smaller one.
    EXPECT_TRUE(::IntersectRect(&inside, &own, &client) && ::EqualRect(&inside, &own)) << "it leaves the dialog";
    EXPECT_EQ(ShownControlsOver(editor, label), std::vector<int>{});
    EXPECT_TRUE(PollUntil(Millis{2000}, [&] { return DarkPixels(CaptureScreen(ScreenRect(label))) > 8; }))
        << "its text is not drawn";
  }

  // Read before OK is pressed, because the expected row count and the new row's number both derive
  // from it.
  const std::vector<ListRow> rowsBefore = ReadListView(list_);
  ASSERT_TRUE(PressOk(editor)) << "OK did not end the dialog";
  // The new rule names the window it was picked from: the next cycles close it and count it.
  EXPECT_TRUE(PollUntil(Millis{5000}, [&] { return !::IsWindow(popup.Windows[0]); })) << "the new rule left it open";
  // With two rows before, the new one is number "3". The last column is the count of closed
  // windows, "1" because the picked pop-up itself has been closed by then.
  const ListRow stored{std::to_string(rowsBefore.size() + 1), "拾取目标", "QxPickClass", "400*300", "否", "启用", "1"};
  // Kept outside the lambda so that the failure message can show the last list read.
  std::vector<ListRow> rows;
  EXPECT_TRUE(PollUntil(Millis{2000},
                        [&] {
                          rows = ReadListView(list_);
                          // The size is compared first, so back() is never called on an empty
                          // list.
                          return rows.size() == rowsBefore.size() + 1 && rows.back() == stored;
                        }))
      << "rows: " << rows.size() << ", the last one's count: " << (rows.empty() ? "" : rows.back().back());
  // The whole file is compared: the day's stamp first, then the old rule unchanged, then the new
  // one at the end.
  const std::string expected =
      RuleFileBytes({TodayStampText(), kPrivateRule, "拾取目标|QxPickClass|400*300|quellox_popup.exe|0|0|12|12"});
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Session().ReadFile(kPrivateDataFile) == expected; }))
      << "PrivateData.txt holds: " << Session().ReadFile(kPrivateDataFile);
}

TEST_F(EditorTest, ModifyChangesTheRowAndKeepsItsNumber) {
  SelectRow(1);
  HWND editor = OpenEditor(mainid::btnModifyItem);
  ASSERT_NE(editor, nullptr) << "the editor did not open";
  EXPECT_EQ(Text(editor, editorid::edtCaption), "我的");
  EXPECT_EQ(Text(editor, editorid::edtOffsetX), "12");
  // The rule's sixth field is 0, so the offsets are shown but locked. Checking this first gives
  // meaning to the later wait for them to unlock.
  EXPECT_FALSE(::IsWindowEnabled(FindDescendantById(editor, editorid::edtOffsetX)));

  HWND caption = FindDescendantById(editor, editorid::edtCaption);
  SetControlText(caption, "我的改");
  ClickControl(editor, editorid::chkMouseClk);
  EXPECT_TRUE(PollUntil(Millis{2000}, [&] {
    return ::SendMessageW(FindDescendantById(editor, editorid::chkMouseClk), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }));
  EXPECT_TRUE(PollUntil(Millis{2000}, [&] {
    return ::IsWindowEnabled(FindDescendantById(editor, editorid::edtOffsetX)) != FALSE;
  })) << "the offsets stayed disabled";
  ASSERT_TRUE(PressOk(editor)) << "OK did not end the dialog";

  const std::vector<ListRow> rows = ReadListView(list_);
  ASSERT_EQ(rows.size(), 2u);
  // Still number "2" and still two rows: the rule was changed in place, not added again.
  EXPECT_EQ(rows[1], (ListRow{"2", "我的改", "", "", "否", "启用", "0"}));
  // Against kPrivateRule only the caption and the sixth field differ, the latter now 1 from the
  // ticked box.
  const std::string expected = RuleFileBytes({TodayStampText(), "我的改||||0|1|12|12"});
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Session().ReadFile(kPrivateDataFile) == expected; }))
      << "PrivateData.txt holds: " << Session().ReadFile(kPrivateDataFile);
}

TEST_F(EditorTest, TestButtonPutsThePointerAtTheClickSpotOfThePickedWindow) {
  const Popup popup = Session().StartPopup({{.Caption = "测试目标", .X = kPopupX, .Y = kPopupY}});
  ASSERT_TRUE(popup);
  HWND editor = OpenEditor();
  ASSERT_NE(editor, nullptr) << "the editor did not open";
  DragCrosshairTo(editor, Centre(ScreenRect(popup.Windows[0])));
  // The drop must have filled the fields before the box is ticked and the test button is used.
  ASSERT_TRUE(PollUntil(Millis{2000}, [&] { return Text(editor, editorid::edtCaption) == "测试目标"; }));
  ClickControl(editor, editorid::chkMouseClk);
  HWND testButton = FindDescendantById(editor, editorid::btnTest);
  ASSERT_TRUE(PollUntil(Millis{2000}, [&] { return ::IsWindowEnabled(testButton) != FALSE; }));

  ClickAt(Centre(ScreenRect(testButton)));
  const RECT picked = ScreenRect(popup.Windows[0]);
  // The offsets are the default 12 and 12, counted inward from the top right corner. For a window
  // spanning x 880 to 1280 with its top at 480, the spot is 1268, 492.
  const POINT spot{picked.right - 12, picked.top + 12};
  EXPECT_TRUE(PollUntil(Millis{2000},
                        [&] {
                          const POINT now = CursorPos();
                          return now.x == spot.x && now.y == spot.y;
                        }))
      << "pointer at " << CursorPos().x << "," << CursorPos().y;
  // Only moved there: nothing was clicked, and the picked window is still open.
  EXPECT_TRUE(::IsWindowVisible(popup.Windows[0]));
  EXPECT_TRUE(::IsWindowVisible(editor));
  ::PostMessageW(editor, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return !::IsWindowVisible(editor); }));
}

TEST_F(EditorTest, ClosingWithTheCloseBoxStoresNothing) {
  const std::string before = Session().ReadFile(kPrivateDataFile);
  HWND editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  ::PostMessageW(editor, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return !::IsWindowVisible(editor); }));
  // A single read could pass just before a late write, so the file has to stay unchanged for half
  // a second.
  EXPECT_TRUE(HoldsFor(Millis{500}, [&] { return Session().ReadFile(kPrivateDataFile) == before; }));
  EXPECT_EQ(ReadListView(list_).size(), 2u);
}

// The keys of any dialog: Escape leaves it and stores nothing; Enter in the caption is 确定.
TEST_F(EditorTest, EscapeLeavesWithoutStoringAndEnterInTheCaptionStoresTheRule) {
  const std::string before = Session().ReadFile(kPrivateDataFile);
  HWND editor = OpenEditor();
  ASSERT_NE(editor, nullptr) << "the editor did not open";
  // The caption is filled in first, so that a rule stored by mistake would show in both the file
  // and the list.
  FocusCaptionWith(editor, "按键规则");
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return !::IsWindowVisible(editor); })) << "Escape left it open";
  EXPECT_TRUE(HoldsFor(Millis{500}, [&] { return Session().ReadFile(kPrivateDataFile) == before; }));
  EXPECT_EQ(ReadListView(list_).size(), 2u);

  editor = OpenEditor();
  ASSERT_NE(editor, nullptr) << "the editor did not open again";
  FocusCaptionWith(editor, "按键规则");
  PressKey(VK_RETURN);
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return !::IsWindowVisible(editor); })) << "Enter left it open";
  const std::vector<ListRow> rows = ReadListView(list_);
  ASSERT_EQ(rows.size(), 3u);
  // Number "3" also shows that the dialog left with Escape added no row. The count is "0", as no
  // window has been closed by this rule.
  EXPECT_EQ(rows.back(), (ListRow{"3", "按键规则", "", "", "否", "启用", "0"}));
  const std::string expected = RuleFileBytes({TodayStampText(), kPrivateRule, "按键规则||||0|0|12|12"});
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Session().ReadFile(kPrivateDataFile) == expected; }))
      << "PrivateData.txt holds: " << Session().ReadFile(kPrivateDataFile);
}

// Tab walks the rule's fields as they stand on the screen, top to bottom, left to right.
TEST_F(EditorTest, TabWalksTheFieldsInScreenOrder) {
  HWND editor = OpenEditor();
  ASSERT_NE(editor, nullptr) << "the editor did not open";
  ClickControl(editor, editorid::chkMouseClk);  // the offsets take the focus only when enabled
  HWND offsetX = FindDescendantById(editor, editorid::edtOffsetX);
  ASSERT_TRUE(PollUntil(Millis{2000}, [&] { return ::IsWindowEnabled(offsetX) != FALSE; }));
  FocusCaptionWith(editor, "");
  // The walk also passes controls outside this group; the shared parent is what picks out the
  // rule's fields later.
  HWND group = ::GetParent(FindDescendantById(editor, editorid::edtCaption));

  std::vector<HWND> visited{FocusOf(editor)};
  // Twelve presses bound the walk in case the focus never comes back to the caption.
  for (int press = 0; press < 12; ++press) {
    PressKey(VK_TAB);
    HWND focus = nullptr;
    PollUntil(Millis{1000}, [&] {
      focus = FocusOf(editor);
      return focus != visited.back();
    });
    // Back at the first control means the round is complete. If Tab moves nothing, the wait runs
    // out with the old control, which ends the walk on the first press and otherwise enters it
    // twice.
    if (focus == nullptr || focus == visited.front()) break;
    visited.push_back(focus);
  }
  std::vector<int> fields;
  std::vector<RECT> places;
  for (HWND control : visited) {
    if (::GetParent(control) != group) continue;
    fields.push_back(::GetDlgCtrlID(control));
    places.push_back(ScreenRect(control));
  }
  EXPECT_EQ(fields,
            (std::vector<int>{editorid::edtCaption, editorid::edtClass, editorid::edtSize, editorid::chkForceTerminate,
                              editorid::chkMouseClk, editorid::edtOffsetX, editorid::edtOffsetY}));
  // Tops decide first and lefts only break ties, so fields side by side must have exactly equal
  // tops to be ordered from left to right.
  EXPECT_TRUE(std::is_sorted(places.begin(), places.end(), [](const RECT& a, const RECT& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  })) << "the focus jumped back up the form";
  ::PostMessageW(editor, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return !::IsWindowVisible(editor); }));
}

}  // namespace
}  // namespace quellox::e2e
