// The main window as the user sees it: controls in place with their texts, the pages,
// the switches, moving it, the rule list's columns, and hiding to the tray.
#include <gtest/gtest.h>
#include <windows.h>
// commctrl.h needs windows.h first.
#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/Balloon.h"
#include "driver/Input.h"
#include "driver/ListViewReader.h"
#include "driver/RegistryAccess.h"
#include "driver/ScenarioFixture.h"
#include "driver/Screenshot.h"
#include "driver/TabReader.h"
#include "driver/WindowFinder.h"
#include "platform/win32/app/ControlIds.h"

namespace quellox::e2e {
namespace {

struct Placement {
  int Id;
  int X, Y, Width, Height;  // relative to the parent; a size of 0 is not checked (labels size to their text)
};

const Placement kPlacements[] = {
    {mainid::imgLogo, 8, 8, 24, 24},
    {mainid::lbl6, 44, 8, 0, 0},
    {mainid::lblSoftVersion, 143, 10, 0, 0},
    {mainid::ImgBtn1, 592, 0, 27, 27},
    {mainid::imgbtnClose, 625, 0, 27, 27},
    {mainid::imgMainIcon, 24, 48, 52, 48},
    {mainid::imgBigTitle, 106, 64, 302, 25},
    {mainid::Label1, 461, 70, 0, 0},
    {mainid::imgGrid, 522, 64, 112, 29},
    {mainid::imgNum4, 526, 69, 18, 20},
    {mainid::imgNum3, 554, 69, 18, 20},
    {mainid::imgNum2, 582, 69, 18, 20},
    {mainid::imgNum1, 610, 69, 18, 20},
    {mainid::img4, 439, 106, 2, 338},
    {mainid::lbl1, 461, 128, 0, 0},
    {mainid::btnStartOn, 535, 122, 70, 25},
    {mainid::btnStartOff, 535, 122, 70, 25},
    {mainid::Label5, 461, 168, 0, 0},
    {mainid::btnAutoBlockOn, 535, 165, 70, 25},
    {mainid::btnAutoBlockOff, 535, 165, 70, 25},
    {mainid::img5, 449, 204, 209, 2},
    {mainid::Label3, 461, 214, 0, 0},
    {mainid::TextImageButton4, 454, 239, 190, 44},
    {mainid::TextImageButton2, 454, 288, 190, 44},
    {mainid::btnProtect, 459, 345, 172, 34},
    {mainid::lbl4, 476, 382, 0, 0},
    {mainid::Image1, 11, 408, 660, 2},
    {mainid::lblCheckUpdate, 16, 414, 54, 17},
    {mainid::lblwebsite, 87, 414, 54, 17},
    {mainid::bsSkinLinkLabel2, 553, 414, 83, 17},
    {mainid::pnl1, 0, 108, 439, 300},
    {mainid::pgcMain, 4, 8, 433, 293},
    {mainid::lvData, 7, 7, 413, 231},
    {mainid::btnNewItem, 12, 239, 26, 25},
    {mainid::btnDeleteItem, 44, 239, 26, 25},
    {mainid::btnModifyItem, 76, 239, 26, 25},
    {mainid::lvBlockList, 7, 7, 413, 254},
    {mainid::img1, 16, 12, 193, 189},
    {mainid::lbl3, 40, 200, 0, 0},
    {mainid::lbl5, 232, 30, 168, 0},
    {mainid::lbl2, 232, 157, 168, 0},
    {mainid::Label2, 28, 25, 375, 91},
    {mainid::lblAboutSoftVerCaption, 31, 160, 0, 0},
    {mainid::lblAboutSoftUpdateCaption, 31, 179, 0, 0},
    {mainid::lblAboutLibUpdateCaption, 31, 198, 0, 0},
    {mainid::lblAboutSoftVer, 149, 160, 0, 0},
    {mainid::lblAboutSoftUpdate, 149, 179, 0, 0},
    {mainid::lblAboutLibUpdate, 149, 198, 0, 0},
};

const std::pair<int, const char*> kTexts[] = {
    {mainid::lbl6, "Quellox"},
    {mainid::lblSoftVersion, "3.01"},
    {mainid::Label1, "已拦截:"},
    {mainid::lbl1, "开机运行"},
    {mainid::Label5, "自动拦截"},
    {mainid::Label3, "支持与反馈"},
    {mainid::btnProtect, "更新数据库"},
    // Buttons that show only a picture are named by their hints, for screen readers.
    {mainid::TextImageButton4, "分享到新浪微博"},
    {mainid::TextImageButton2, "分享到QQ空间"},
    {mainid::btnNewItem, "添加"},
    {mainid::btnDeleteItem, "删除"},
    {mainid::btnModifyItem, "修改"},
    {mainid::lbl4, "保持随时更新的好习惯哦!"},
    {mainid::lblCheckUpdate, "软件更新"},
    {mainid::lblwebsite, "官方网站"},
    {mainid::lbl3, "关注微信公众号 quellox"},
    {mainid::lbl5, "关注公众号后，请把无法屏蔽的弹窗给我拍照给我即可，另外请附上软件名。"},
    {mainid::lbl2, "欢迎在公众号上给我提出建议，上报弹窗以及接收“软件更新通知”。"},
    {mainid::Label2,
     "Quellox 是一款免费软件，您可以永久免费使用本软件。该软件是作者业余时间开发，无任何商业化的考虑。\r\n\r\n"
     "如果您有任何建议或需要技术支持，请关注“举报广告”页面的微信公众号，并给我留言，我将会尽快给您回复。\r\n\r\n"
     "如果您喜欢这款软件，欢迎分享到微博或QQ空间。"},
    {mainid::lblAboutSoftVerCaption, "软件版本:"},
    {mainid::lblAboutSoftUpdateCaption, "软件更新日期:"},
    {mainid::lblAboutLibUpdateCaption, "广告库更新日期:"},
    {mainid::lblAboutSoftVer, "3.01"},
    {mainid::lblAboutSoftUpdate, "20160706"},
    {mainid::lblAboutLibUpdate, "20160815"},
};

// Columns of a capture that hold ink (differ clearly from the top-left pixel), as runs
// separated by blank columns; each run as its columns' ink masks.
std::vector<std::vector<std::vector<bool>>> InkRuns(const Pixels& pixels) {
  const auto differs = [&](uint32_t a, uint32_t b) {
    int sum = 0;
    for (int shift = 0; shift < 24; shift += 8) sum += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    return sum > 96;
  };
  std::vector<std::vector<std::vector<bool>>> runs;
  bool inRun = false;
  for (int x = 0; x < pixels.Width; ++x) {
    std::vector<bool> column(static_cast<size_t>(pixels.Height));
    bool inked = false;
    for (int y = 0; y < pixels.Height; ++y) {
      column[static_cast<size_t>(y)] = differs(pixels.At(x, y), pixels.At(0, 0));
      inked = inked || column[static_cast<size_t>(y)];
    }
    if (!inked) {
      inRun = false;
      continue;
    }
    if (!inRun) runs.emplace_back();
    runs.back().push_back(std::move(column));
    inRun = true;
  }
  return runs;
}

// A face without the characters draws one and the same empty box for each of them, so
// the ink repeats column by column with the box's advance; real glyphs never do.
bool DrawsBoxesOnly(const Pixels& pixels) {
  const auto runs = InkRuns(pixels);
  if (runs.empty()) return false;
  // Every column from the first inked one to the last, blank ones included.
  std::vector<std::vector<bool>> columns;
  for (int x = 0; x < pixels.Width; ++x) {
    std::vector<bool> column(static_cast<size_t>(pixels.Height));
    for (int y = 0; y < pixels.Height; ++y) column[static_cast<size_t>(y)] = pixels.At(x, y) != pixels.At(0, 0);
    columns.push_back(std::move(column));
  }
  const std::vector<bool> blank(static_cast<size_t>(pixels.Height), false);
  while (!columns.empty() && columns.back() == blank) columns.pop_back();
  while (!columns.empty() && columns.front() == blank) columns.erase(columns.begin());
  const size_t span = columns.size();
  for (size_t period = 3; period * 2 <= span; ++period) {
    bool repeats = true;
    for (size_t x = 0; x + period < span && repeats; ++x) repeats = columns[x] == columns[x + period];
    if (repeats) return true;
  }
  return false;
}

class MainWindowTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    MarkFirstRunDone();
    Session().WritePublicRules({"广告||||0|0|12|12"}, "160815");
    ASSERT_NO_FATAL_FAILURE(StartAndShow());
  }

  HWND Control(int id) const { return FindDescendantById(main_, id); }
  void Click(int id) { ClickAt(Centre(ScreenRect(Control(id)))); }
};

TEST_F(MainWindowTest, ControlsSitWhereTheLayoutPutsThem) {
  RECT client{};
  ::GetClientRect(main_, &client);
  EXPECT_EQ(client.right, 652);
  EXPECT_EQ(client.bottom, 435);
  EXPECT_EQ(WindowText(main_), "Quellox v3.0");
  for (const Placement& placement : kPlacements) {
    SCOPED_TRACE("control id " + std::to_string(placement.Id));
    HWND control = Control(placement.Id);
    ASSERT_NE(control, nullptr);
    const RECT rect = RectInClient(::GetParent(control), control);
    EXPECT_EQ(rect.left, placement.X);
    EXPECT_EQ(rect.top, placement.Y);
    if (placement.Width > 0) {
      EXPECT_EQ(rect.right - rect.left, placement.Width);
    }
    if (placement.Height > 0) {
      EXPECT_EQ(rect.bottom - rect.top, placement.Height);
    }
  }
}

TEST_F(MainWindowTest, ControlsShowTheirTexts) {
  for (const auto& [id, text] : kTexts) {
    SCOPED_TRACE("control id " + std::to_string(id));
    HWND control = Control(id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(WindowText(control), text);
  }
}

TEST_F(MainWindowTest, ChineseLabelsDrawTheirCharacters) {
  // Labels on the plain right column, where the background is one colour.
  for (int id : {mainid::lbl1, mainid::Label5, mainid::Label3}) {
    SCOPED_TRACE("control id " + std::to_string(id));
    HWND label = Control(id);
    ASSERT_NE(label, nullptr);
    // The window has only just been shown; its labels are painted a moment later.
    Pixels pixels;
    EXPECT_TRUE(PollUntil(Millis{3000}, [&] {
      pixels = CaptureScreen(ScreenRect(label));
      return InkRuns(pixels).size() >= 2;
    })) << "nothing drawn";
    EXPECT_FALSE(DrawsBoxesOnly(pixels)) << "drawn as empty boxes";
  }
  SaveScreenshot("main-chinese-labels", main_);
}

TEST_F(MainWindowTest, TheReportPagesBoldCaptionDrawsItsCharacters) {
  HWND pages = Control(mainid::pgcMain);
  ASSERT_NE(pages, nullptr);
  ClickAt(Centre(TabScreenRect(pages, 3)));
  HWND caption = Control(mainid::lbl3);
  ASSERT_TRUE(PollUntil(Millis{2000}, [&] { return IsShown(caption); }));
  // "关注微信公众号 quellox": the bold face once drew the Chinese part as empty boxes.
  Pixels pixels;
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] {
    pixels = CaptureScreen(ScreenRect(caption));
    return InkRuns(pixels).size() >= 2;
  })) << "nothing drawn";
  RECT rect = ScreenRect(caption);
  rect.right = rect.left + (rect.right - rect.left) / 2;  // the Chinese half
  EXPECT_FALSE(DrawsBoxesOnly(CaptureScreen(rect))) << "drawn as empty boxes";
  SaveScreenshot("report-page-bold-caption", main_);
}

TEST_F(MainWindowTest, PagesInOrderRulePageFirstAndScreenshots) {
  HWND pages = Control(mainid::pgcMain);
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(ReadTabTexts(pages), (std::vector<std::string>{"广告拦截", "拦截记录", "程序名单", "举报弹窗", "关于"}));
  EXPECT_EQ(SelectedTab(pages), 0);
  const int pageIds[] = {mainid::tsMain, mainid::tsHistory, mainid::tsPrograms, mainid::tsTellAd, mainid::tsAbout};
  for (int index = 4; index >= 0; --index) {
    ClickAt(Centre(TabScreenRect(pages, index)));
    EXPECT_TRUE(PollUntil(Millis{2000}, [&] { return IsShown(Control(pageIds[index])); })) << "page " << index;
    SaveScreenshot("main-page-" + std::to_string(index + 1), main_);
  }
  EXPECT_EQ(SelectedTab(pages), 0);
}

TEST_F(MainWindowTest, OneButtonOfEachSwitchIsVisible) {
  // Autostart is off (no Run value), blocking on.
  EXPECT_TRUE(IsShown(Control(mainid::btnStartOff)));
  EXPECT_FALSE(::IsWindowVisible(Control(mainid::btnStartOn)));
  EXPECT_TRUE(IsShown(Control(mainid::btnAutoBlockOn)));
  EXPECT_FALSE(::IsWindowVisible(Control(mainid::btnAutoBlockOff)));
  EXPECT_TRUE(IsShown(Control(mainid::ImgBtn1)));
  EXPECT_FALSE(::IsWindowVisible(Control(mainid::TextImageButton1)));
}

TEST_F(MainWindowTest, BlockingSwitchedOffSparesPopupsUntilSwitchedOn) {
  Click(mainid::btnAutoBlockOn);
  ASSERT_TRUE(PollUntil(Millis{2000}, [&] { return IsShown(Control(mainid::btnAutoBlockOff)); }));
  EXPECT_FALSE(::IsWindowVisible(Control(mainid::btnAutoBlockOn)));
  const Popup popup = Session().StartPopup({{.Caption = "xx广告yy", .X = 20, .Y = 480}});
  ASSERT_TRUE(popup);
  EXPECT_TRUE(HoldsFor(Millis{1200}, [&] { return ::IsWindowVisible(popup.Windows[0]) != FALSE; }))
      << "closed while blocking was off";
  Click(mainid::btnAutoBlockOff);
  EXPECT_TRUE(PollUntil(Millis{1500}, [&] { return !::IsWindow(popup.Windows[0]); })) << "not closed once on again";
  EXPECT_TRUE(IsShown(Control(mainid::btnAutoBlockOn)));
}

// The window has no caption: a drag on its pictures and labels moves it with the pointer,
// as a caption would. Each grip drags the other way, so the window ends where it began.
TEST_F(MainWindowTest, ADragOnItsPicturesAndLabelsMovesTheWindow) {
  int sign = 1;
  for (const int id : {mainid::imgBigTitle, mainid::lbl1}) {
    SCOPED_TRACE("grip control id " + std::to_string(id));
    const RECT before = ScreenRect(main_);
    const POINT from = Centre(ScreenRect(Control(id)));
    Drag(from, POINT{from.x + sign * 60, from.y + sign * 40});
    RECT moved = before;
    ::OffsetRect(&moved, sign * 60, sign * 40);
    EXPECT_TRUE(PollUntil(Millis{3000}, [&] {
      const RECT now = ScreenRect(main_);
      return ::EqualRect(&now, &moved) != FALSE;
    })) << "the drag did not move the window with the pointer";
    sign = -sign;
  }
}

TEST_F(MainWindowTest, MinimizeHidesQuietlyAndCloseHidesWithTheBalloonOnce) {
  const auto balloonShown = [] {
    for (const std::string& text : VisibleBalloonTexts()) {
      if (text == "Quellox已最小化到这里") return true;
    }
    return false;
  };
  Click(mainid::ImgBtn1);
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return !::IsWindowVisible(main_); })) << "minimize did not hide";
  EXPECT_TRUE(HoldsFor(Millis{800}, [&] { return !balloonShown(); })) << "minimize showed the balloon";
  EXPECT_FALSE(ReadValue(kSettingsKey, L"bBallowShown").has_value()) << "minimize counted as the balloon";

  ASSERT_NE(ShowThroughSecondStart(Session(), quellox_->Pid()), nullptr);
  Click(mainid::imgbtnClose);
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return !::IsWindowVisible(main_); })) << "close did not hide";
  // The window hides before the handler goes on to the balloon and the setting.
  EXPECT_TRUE(PollUntil(Millis{3000}, [] { return ReadDword(kSettingsKey, L"bBallowShown") == 1u; }));
  EXPECT_TRUE(PollUntil(Millis{3000}, balloonShown)) << "no balloon";
  SaveScreenshot("closed-to-tray-balloon");
  EXPECT_TRUE(quellox_->IsRunning());

  // Once only: when the balloon has timed out (10 seconds), the next close brings none.
  ASSERT_TRUE(PollUntil(Millis{20000}, [&] { return !balloonShown(); })) << "the balloon stayed";
  ASSERT_NE(ShowThroughSecondStart(Session(), quellox_->Pid()), nullptr);
  Click(mainid::imgbtnClose);
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return !::IsWindowVisible(main_); })) << "close did not hide";
  EXPECT_TRUE(HoldsFor(Millis{1000}, [&] { return !balloonShown(); })) << "the balloon came a second time";
}

// The rule list with few rules and with more than it has room for, then beside its
// vertical scroll bar, also one wider than the system's own (a user may ask for larger
// scroll bars): all its columns are in view, with no horizontal scroll bar.
struct RuleListCase {
  const char* Name;
  int Rules;
  int ScrollBarWidth;  // 0: the system's
};

class RuleListWidthTest : public ScenarioTest, public testing::WithParamInterface<RuleListCase> {
 protected:
  static constexpr const wchar_t* kMetricsKey = L"Control Panel\\Desktop\\WindowMetrics";

  void SetUp() override {
    ScenarioTest::SetUp();
    MarkFirstRunDone();
    if (GetParam().ScrollBarWidth > 0) {
      // In twips when negative, as Windows keeps it.
      ASSERT_TRUE(WriteString(kMetricsKey, L"ScrollWidth", std::to_wstring(-15 * GetParam().ScrollBarWidth)));
    }
    std::vector<std::string> rules;
    for (int i = 1; i <= GetParam().Rules; ++i) rules.push_back("广告" + std::to_string(i) + "||||0|0|12|12");
    Session().WritePublicRules(rules, "160815");
    ASSERT_NO_FATAL_FAILURE(StartAndShow());
  }

  void TearDown() override {
    ScenarioTest::TearDown();
    // The Wine prefix serves the scenarios that run after this one.
    if (GetParam().ScrollBarWidth > 0) DeleteValue(kMetricsKey, L"ScrollWidth");
  }
};

TEST_P(RuleListWidthTest, AllSevenColumnsFitTheListsClientWidth) {
  HWND list = FindDescendantById(main_, mainid::lvData);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(ListColumnCount(list), 7);
  ASSERT_TRUE(PollUntil(Millis{3000}, [&] { return ListRowCount(list) == GetParam().Rules; }));
  const LONG style = ::GetWindowLongW(list, GWL_STYLE);
  EXPECT_EQ((style & WS_VSCROLL) != 0, GetParam().Rules > 20) << "the vertical scroll bar";
  RECT client{};
  ::GetClientRect(list, &client);
  const RECT window = ScreenRect(list);
  if (GetParam().ScrollBarWidth > 0) {
    // The list's frame: the client edge on both sides and the scroll bar.
    EXPECT_EQ((window.right - window.left) - client.right, 4 + GetParam().ScrollBarWidth) << "not the asked width";
  }
  int total = 0;
  std::vector<int> widths;
  for (int column = 0; column < 7; ++column) {
    widths.push_back(static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0)));
    total += widths.back();
  }
  EXPECT_LE(total, client.right) << testing::PrintToString(widths);
  EXPECT_EQ(style & WS_HSCROLL, 0) << "a horizontal scroll bar";
  // Once its rows are drawn: dark text on the white.
  PollUntil(Millis{2000}, [&] {
    int dark = 0;
    for (uint32_t pixel : CaptureScreen(window).Bgra) {
      dark += int((pixel >> 16) & 0xFF) + int((pixel >> 8) & 0xFF) + int(pixel & 0xFF) < 200 ? 1 : 0;
    }
    return dark > 20;
  });
  SaveScreenshot(std::string("rule-list-") + GetParam().Name, list);
}

INSTANTIATE_TEST_SUITE_P(Cases, RuleListWidthTest,
                         testing::Values(RuleListCase{"FewRules", 1, 0}, RuleListCase{"ManyRules", 40, 0},
                                         RuleListCase{"ManyRulesWideScrollBar", 40, 26}),
                         [](const testing::TestParamInfo<RuleListCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quellox::e2e
