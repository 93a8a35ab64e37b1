// The rule editor: picking a pop-up with the crosshair by a real drag, and storing it.
#include <gtest/gtest.h>

#include "driver/Files.h"
#include "driver/Input.h"
#include "driver/ListViewReader.h"
#include "driver/ScenarioFixture.h"
#include "driver/Screenshot.h"
#include "driver/WindowFinder.h"
#include "platform/win32/app/ControlIds.h"

namespace quellox::e2e {
namespace {

class EditorTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    MarkFirstRunDone();
    Session().WritePublicRules({"广告||||0|0|12|12"});
    Session().WritePrivateRules({"我的||||0|0|12|12"});
    Process* quellox = Session().Start();
    ASSERT_NE(quellox, nullptr);
    pid_ = quellox->Pid();
    main_ = ShowThroughSecondStart(Session(), pid_);
    ASSERT_NE(main_, nullptr) << "the main window could not be shown";
  }

  HWND OpenEditor() {
    ClickAt(Centre(ScreenRect(FindDescendantById(main_, mainid::btnNewItem))));
    return WaitForTopWindow(WindowQuery{.ClassName = kEditorClass, .Pid = pid_, .VisibleOnly = true}, Millis{5000});
  }

  DWORD pid_ = 0;
  HWND main_ = nullptr;
};

TEST_F(EditorTest, DraggingTheCrosshairOntoAPopupFillsTheFieldsAndOkStoresTheRule) {
  const Popup popup = Session().StartPopup({{.Caption = "拾取目标", .ClassName = "QxPickClass", .X = 20, .Y = 460}});
  ASSERT_TRUE(popup);
  HWND editor = OpenEditor();
  ASSERT_NE(editor, nullptr) << "the editor did not open";
  EXPECT_EQ(WindowText(editor), "添加/修改内容");
  HWND crosshair = FindDescendantById(editor, editorid::imgFocus);
  ASSERT_NE(crosshair, nullptr);

  const POINT target = Centre(ScreenRect(popup.Windows[0]));
  Drag(Centre(ScreenRect(crosshair)), target);
  auto text = [&](int id) { return WindowText(FindDescendantById(editor, id)); };
  EXPECT_TRUE(PollUntil(Millis{2000}, [&] { return text(editorid::edtSize) == "400*300"; }));
  SaveScreenshot("editor-after-pick", editor);
  EXPECT_EQ(text(editorid::edtClass), "QxPickClass");
  EXPECT_EQ(text(editorid::edtProcName), "quellox_popup.exe");
  EXPECT_EQ(text(editorid::edtCaption), "拾取目标");
  EXPECT_EQ(text(editorid::lblX), "X:" + std::to_string(target.x));
  EXPECT_EQ(text(editorid::lblY), "Y:" + std::to_string(target.y));

  const std::vector<ListRow> rowsBefore = ReadListView(FindDescendantById(main_, mainid::lvData));
  ClickAt(Centre(ScreenRect(FindDescendantById(editor, editorid::btn1))));
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return !::IsWindowVisible(editor); })) << "OK did not end the dialog";
  const std::vector<ListRow> rows = ReadListView(FindDescendantById(main_, mainid::lvData));
  ASSERT_EQ(rows.size(), rowsBefore.size() + 1);
  EXPECT_EQ(rows.back(), (ListRow{std::to_string(rows.size()), "拾取目标", "QxPickClass", "400*300", "否"}));
  const std::string expected = RuleFileBytes(
      {TodayStampText(), "我的||||0|0|12|12", "拾取目标|QxPickClass|400*300|quellox_popup.exe|0|0|12|12"});
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Session().ReadFile(kPrivateDataFile) == expected; }))
      << "PrivateData.txt holds: " << Session().ReadFile(kPrivateDataFile);
  // The new rule closes its window.
  EXPECT_TRUE(PollUntil(Millis{1500}, [&] { return !::IsWindow(popup.Windows[0]); }));
}

TEST_F(EditorTest, ClosingWithTheCloseBoxStoresNothing) {
  const std::string before = Session().ReadFile(kPrivateDataFile);
  HWND editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  ::PostMessageW(editor, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return !::IsWindowVisible(editor); }));
  EXPECT_TRUE(HoldsFor(Millis{500}, [&] { return Session().ReadFile(kPrivateDataFile) == before; }));
  EXPECT_EQ(ReadListView(FindDescendantById(main_, mainid::lvData)).size(), 2u);
}

}  // namespace
}  // namespace quellox::e2e
