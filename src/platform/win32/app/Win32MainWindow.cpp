#include "platform/win32/app/Win32MainWindow.h"

#include <commctrl.h>
#include <windowsx.h>

#include <stdexcept>

#include "app/TFrmQuellox.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/app/ContainerControl.h"
#include "platform/win32/app/ControlIds.h"
#include "platform/win32/app/Fonts.h"
#include "platform/win32/app/ImageControl.h"
#include "platform/win32/app/ImgBtnControl.h"
#include "platform/win32/app/LabelControl.h"
#include "platform/win32/app/LinkLabelControl.h"
#include "platform/win32/app/TextImageButtonControl.h"
#include "system/Version.h"
#include "ui/DragRules.h"

namespace quellox {

namespace {

constexpr int kClientWidth = 652;
constexpr int kClientHeight = 435;
constexpr UINT_PTR kCheckTimerId = 1;
constexpr UINT_PTR kTrayRetryTimerId = 2;
// Often enough that the icon appears soon after the shell's notification area does.
constexpr UINT kTrayRetryMs = 2000;
constexpr UINT_PTR kEarlyCheckTimerId = 3;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kColumnText = RGB(85, 85, 85);
constexpr COLORREF kLinkText = RGB(88, 88, 88);
constexpr COLORREF kLinkActive = RGB(124, 124, 124);
constexpr COLORREF kSilver = RGB(192, 192, 192);
// The toolkit's width for a list column that sets none.
constexpr int kDefaultColumnWidth = 50;

RECT Bounds(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

}  // namespace

Win32MainWindow::Win32MainWindow(Dialogs& dialogs) : dialogs_(dialogs) {}

Win32MainWindow::~Win32MainWindow() { tray_.Remove(); }

std::shared_ptr<const Picture> Win32MainWindow::Png(const std::wstring& name) {
  auto& slot = pictures_[name];
  if (!slot) slot = Picture::FromPng(name);
  return slot;
}

std::function<void()> Win32MainWindow::On(void (TFrmQuellox::*handler)()) {
  return [this, handler] { Guard([handler](TFrmQuellox& app) { (app.*handler)(); }); };
}

void Win32MainWindow::Create(TFrmQuellox& app) {
  app_ = &app;
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  bigIcon_.Reset(static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                                 ::GetSystemMetrics(SM_CYICON), 0)));
  smallIcon_.Reset(static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                   ::GetSystemMetrics(SM_CYSMICON), 0)));
  // Centred on the work area when first shown.
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + (work.right - work.left - kClientWidth) / 2;
  const int y = work.top + (work.bottom - work.top - kClientHeight) / 2;
  CreateWindowOf(WindowClass{kMainWindowClassName, bigIcon_.Get(), smallIcon_.Get()}, 0, ToUtf16(kWindowCaption),
                 WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, Bounds(x, y, kClientWidth, kClientHeight),
                 nullptr, nullptr);

  taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
  background_ = Png(L"BACKGROUND");
  grid_ = Png(L"GRID");
  CreateFonts();
  hints_.Create(Hwnd());
  BuildTopBar();
  BuildRightColumn();
  BuildBottomBar();
  BuildPageArea();
  // A new child goes below its older siblings, so the two backdrops created first would
  // cover everything: the counter's grid goes below the digits, the window's picture
  // below all.
  for (HWND backdrop : {gridImage_, backgroundImage_}) {
    ::SetWindowPos(backdrop, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  trayMenu_.Reset(::CreatePopupMenu());
  ::AppendMenuW(trayMenu_.Get(), MF_STRING, mainid::mniN1, L"显示");
  ::AppendMenuW(trayMenu_.Get(), MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(trayMenu_.Get(), MF_STRING, mainid::mniN3, L"退出");
}

void Win32MainWindow::CreateFonts() {
  const std::wstring yaHei = YaHeiOrFallback();
  yaHei10Bold_ = MakeFont(yaHei, 10, kBold);
  yaHei9_ = MakeFont(yaHei, 9);
  yaHei9Bold_ = MakeFont(yaHei, 9, kBold);
  yaHei9Link_ = MakeFont(yaHei, 9, kUnderline);
  tahoma8_ = MakeFont(L"Tahoma", 8);
  tahoma8Bold_ = MakeFont(L"Tahoma", 8, kBold);
  tahoma8Link_ = MakeFont(L"Tahoma", 8, kUnderline);
  arial9_ = MakeFont(L"Arial", 9);
}

ImageControl& Win32MainWindow::AddImage(HWND parent, int id, const wchar_t* name, RECT bounds, const wchar_t* picture,
                                        bool stretch) {
  auto& image = Own<ImageControl>();
  image.Stretch = stretch;
  if (picture) image.SetPicture(Png(picture));
  image.CreateChild(parent, name, id, bounds, WS_VISIBLE);
  return image;
}

LabelControl& Win32MainWindow::AddLabel(HWND parent, int id, int x, int y, const std::wstring& text, HFONT font,
                                        COLORREF color, int wrapWidth, int fixedHeight) {
  auto& label = Own<LabelControl>();
  label.Create(parent, id, x, y, text, font, color, wrapWidth, fixedHeight);
  return label;
}

void Win32MainWindow::BuildTopBar() {
  backgroundImage_ = AddImage(Hwnd(), mainid::imgMain, L"imgMain", Bounds(0, 0, 652, 435), L"BACKGROUND", true).Hwnd();
  AddImage(Hwnd(), mainid::imgLogo, L"imgLogo", Bounds(8, 8, 24, 24), L"LOGO");
  AddLabel(Hwnd(), mainid::lbl6, 44, 8, L"Quellox", yaHei10Bold_.Get(), ::GetSysColor(COLOR_BTNHIGHLIGHT));
  labels_[MainControl::lblSoftVersion] =
      &AddLabel(Hwnd(), mainid::lblSoftVersion, 143, 10, ToUtf16(kSoftVersion), yaHei9_.Get(), kWhite);

  auto& minimize =
      Own<ImgBtnControl>(ImgBtnLooks{Png(L"BTN_MIN_NORMAL"), Png(L"BTN_MIN_HOVER"), Png(L"BTN_MIN_PRESSED"), nullptr});
  minimize.OnClick = On(&TFrmQuellox::ImgBtn1Click);
  minimize.Create(Hwnd(), mainid::ImgBtn1, 592, 0, L"ImgBtn1", false);
  named_[MainControl::ImgBtn1] = minimize.Hwnd();
  auto& close = Own<ImgBtnControl>(
      ImgBtnLooks{Png(L"BTN_CLOSE_NORMAL"), Png(L"BTN_CLOSE_HOVER"), Png(L"BTN_CLOSE_PRESSED"), nullptr});
  close.OnClick = On(&TFrmQuellox::imgbtnCloseClick);
  close.Create(Hwnd(), mainid::imgbtnClose, 625, 0, L"imgbtnClose", true);

  AddImage(Hwnd(), mainid::imgMainIcon, L"imgMainIcon", Bounds(24, 48, 52, 48), L"BIGICON");
  AddImage(Hwnd(), mainid::imgBigTitle, L"imgBigTitle", Bounds(106, 64, 302, 25), L"TITLE");
}

void Win32MainWindow::BuildRightColumn() {
  AddLabel(Hwnd(), mainid::Label1, 461, 70, L"已拦截:", yaHei10Bold_.Get(), kWhite);
  gridImage_ = AddImage(Hwnd(), mainid::imgGrid, L"imgGrid", Bounds(522, 64, 112, 29), L"GRID").Hwnd();
  const std::array<std::pair<int, const wchar_t*>, 4> digitIds = {{{mainid::imgNum1, L"imgNum1"},
                                                                   {mainid::imgNum2, L"imgNum2"},
                                                                   {mainid::imgNum3, L"imgNum3"},
                                                                   {mainid::imgNum4, L"imgNum4"}}};
  for (int place = 4; place >= 1; --place) {
    const int x = 526 + (4 - place) * 28;
    const auto& [id, name] = digitIds[static_cast<size_t>(place - 1)];
    digits_[static_cast<size_t>(place - 1)] = &AddImage(Hwnd(), id, name, Bounds(x, 69, 18, 20), nullptr);
  }
  AddImage(Hwnd(), mainid::img4, L"img4", Bounds(439, 106, 2, 338), L"DIVIDER_V");

  auto addSwitch = [this](int id, const wchar_t* name, bool on, int x, int y, bool visible,
                          void (TFrmQuellox::*handler)(), MainControl control) {
    const std::wstring prefix = on ? L"SWITCH_ON_" : L"SWITCH_OFF_";
    auto& button = Own<TextImageButtonControl>(
        TextImageLooks{Png(prefix + L"NORMAL"), Png(prefix + L"HOVER"), Png(prefix + L"PRESSED"), nullptr, nullptr});
    button.OnClick = On(handler);
    button.Create(Hwnd(), id, Bounds(x, y, 70, 25), name, false, visible);
    named_[control] = button.Hwnd();
  };
  AddLabel(Hwnd(), mainid::lbl1, 461, 128, L"开机运行", yaHei9Bold_.Get(), kColumnText);
  addSwitch(mainid::btnStartOn, L"btnStartOn", true, 535, 122, true, &TFrmQuellox::btnStartOnClick,
            MainControl::btnStartOn);
  addSwitch(mainid::btnStartOff, L"btnStartOff", false, 535, 122, false, &TFrmQuellox::btnStartOffClick,
            MainControl::btnStartOff);
  AddLabel(Hwnd(), mainid::Label5, 461, 168, L"自动拦截", yaHei9Bold_.Get(), kColumnText);
  addSwitch(mainid::btnAutoBlockOn, L"btnAutoBlockOn", true, 535, 165, true, &TFrmQuellox::btnAutoBlockOnClick,
            MainControl::btnAutoBlockOn);
  addSwitch(mainid::btnAutoBlockOff, L"btnAutoBlockOff", false, 535, 165, false, &TFrmQuellox::btnAutoBlockOffClick,
            MainControl::btnAutoBlockOff);
  AddImage(Hwnd(), mainid::img5, L"img5", Bounds(449, 204, 209, 2), L"DIVIDER_H");
  AddLabel(Hwnd(), mainid::Label3, 461, 214, L"支持与反馈", yaHei9Bold_.Get(), kColumnText);

  HCURSOR hand = ::LoadCursorW(nullptr, IDC_HAND);
  auto addShare = [&](int id, const std::wstring& service, int y, void (TFrmQuellox::*handler)(), const wchar_t* hint) {
    auto& button = Own<TextImageButtonControl>(TextImageLooks{Png(service + L"_NORMAL"), Png(service + L"_HOVER"),
                                                              Png(service + L"_PRESSED"), nullptr, nullptr});
    button.SetCursor(hand);
    button.OnClick = On(handler);
    // Picture only: the hint is the button's (undrawn) text, so a screen reader says it.
    button.Create(Hwnd(), id, Bounds(454, y, 190, 44), hint, false, true);
    hints_.Add(button.Hwnd(), hint);
  };
  addShare(mainid::TextImageButton4, L"SHARE_WEIBO", 239, &TFrmQuellox::TextImageButton4Click, L"分享到新浪微博");
  addShare(mainid::TextImageButton2, L"SHARE_QZONE", 288, &TFrmQuellox::TextImageButton2Click, L"分享到QQ空间");

  auto addCaptionButton = [&](int id, const wchar_t* caption, int x, int y, bool visible,
                              void (TFrmQuellox::*handler)()) {
    auto& button =
        Own<TextImageButtonControl>(TextImageLooks{Png(L"UPDATE_NORMAL"), Png(L"UPDATE_HOVER"), Png(L"UPDATE_PRESSED"),
                                                   Png(L"UPDATE_DISABLED"), Png(L"UPDATE_ICON")});
    button.OnClick = On(handler);
    button.Create(Hwnd(), id, Bounds(x, y, 172, 34), caption, true, visible, arial9_.Get(), kWhite);
  };
  addCaptionButton(mainid::btnProtect, L"更新数据库", 459, 345, true, &TFrmQuellox::btnProtectClick);
  AddLabel(Hwnd(), mainid::lbl4, 476, 382, L"保持随时更新的好习惯哦!", tahoma8_.Get(), kSilver);
  addCaptionButton(mainid::TextImageButton1, L"举报弹窗", 349, 361, false, &TFrmQuellox::TextImageButton1Click);
}

void Win32MainWindow::BuildBottomBar() {
  AddImage(Hwnd(), mainid::Image1, L"Image1", Bounds(11, 408, 660, 2), L"DIVIDER_BOTTOM");
  auto addLink = [&](HWND parent, int id, RECT bounds, const std::wstring& text, void (TFrmQuellox::*handler)()) {
    auto& link = Own<LinkLabelControl>();
    if (handler) link.OnClick = On(handler);
    link.Create(parent, id, bounds, text, yaHei9Link_.Get(), kLinkText, kLinkActive);
    return link.Hwnd();
  };
  HWND update =
      addLink(Hwnd(), mainid::lblCheckUpdate, Bounds(16, 414, 54, 17), L"软件更新", &TFrmQuellox::lblCheckUpdateClick);
  hints_.Add(update, L"检查软件新版本");
  addLink(Hwnd(), mainid::lblwebsite, Bounds(87, 414, 54, 17), L"官方网站", &TFrmQuellox::lblwebsiteClick);
  addLink(Hwnd(), mainid::bsSkinLinkLabel2, Bounds(553, 414, 83, 17), ToUtf16(QUELLOX_AUTHOR_CREDIT),
          &TFrmQuellox::bsSkinLinkLabel2Click);
}

void Win32MainWindow::BuildPageArea() {
  auto& panel = Own<ContainerControl>(ContainerKind::Panel);
  panel.Create(Hwnd(), mainid::pnl1, Bounds(0, 108, 439, 300), L"pnl1", kWhite);
  pgcMain_ = CreateControl(0, WC_TABCONTROLW, L"pgcMain",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                           Bounds(4, 8, 433, 293), panel.Hwnd(), mainid::pgcMain);
  ::SendMessageW(pgcMain_, WM_SETFONT, reinterpret_cast<WPARAM>(tahoma8_.Get()), FALSE);
  const std::array<const wchar_t*, 4> tabs = {L"广告拦截", L"拦截记录", L"举报弹窗", L"关于"};
  for (size_t i = 0; i < tabs.size(); ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(tabs[i]);
    ::SendMessageW(pgcMain_, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  RECT display{};
  ::GetClientRect(pgcMain_, &display);
  ::SendMessageW(pgcMain_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  for (size_t i = 0; i < tabs.size(); ++i) {
    auto& page = Own<ContainerControl>(ContainerKind::TabSheet);
    page.Create(pgcMain_, mainid::tsMain + static_cast<int>(i), display, tabs[i], kWhite, false, nullptr, false);
    pages_[i] = &page;
  }
  BuildRulePage(pages_[0]->Hwnd());
  BuildHistoryPage(pages_[1]->Hwnd());
  BuildTellAdPage(pages_[2]->Hwnd());
  BuildAboutPage(pages_[3]->Hwnd());
  // The design selects the about page; creation selects the rule page.
  SelectPage(MainPage::tsAbout);

  // Below the panel's bottom edge: never visible.
  AddImage(panel.Hwnd(), mainid::img3, L"img3", Bounds(2, 312, 209, 2), L"DIVIDER_H");
  auto& settings = Own<LinkLabelControl>();
  settings.Create(panel.Hwnd(), mainid::lblSettings, Bounds(-9, 316, 54, 17), L"检查更新", yaHei9Link_.Get(), kLinkText,
                  kLinkActive);
  auto& logLink = Own<LinkLabelControl>();
  logLink.Create(panel.Hwnd(), mainid::bsSkinLinkLabel1, Bounds(79, 315, 54, 17), L"拦截日志", yaHei9Link_.Get(),
                 kLinkText, kLinkActive);
}

void Win32MainWindow::BuildRulePage(HWND page) {
  ruleList_.Create(page, mainid::lvData, L"lvData", Bounds(7, 7, 413, 231), tahoma8_.Get(),
                   {{L"序号", 40}, {L"窗口标题", 110}, {L"类名", 110}, {L"窗口大小", 85}, {L"公共", 40}});
  struct Tool {
    int id;
    const wchar_t* glyph;
    const wchar_t* hint;
    int x;
  };
  for (const Tool& tool :
       {Tool{mainid::btnNewItem, L"GLYPH_ADD", L"添加", 12}, Tool{mainid::btnDeleteItem, L"GLYPH_DELETE", L"删除", 44},
        Tool{mainid::btnModifyItem, L"GLYPH_MODIFY", L"修改", 76}}) {
    // The glyph says nothing to a screen reader: the hint is the button's name.
    HWND button = CreateControl(0, WC_BUTTONW, tool.hint, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_ICON | BS_FLAT,
                                Bounds(tool.x, 239, 26, 25), page, tool.id);
    UniqueIcon glyph(static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), tool.glyph, IMAGE_ICON, 16, 16, 0)));
    ::SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(glyph.Get()));
    glyphs_.push_back(std::move(glyph));
    hints_.Add(button, tool.hint);
  }
  auto& link = AddLabel(page, mainid::lblLink, 316, 303, ToUtf16(QUELLOX_AUTHOR_CREDIT), tahoma8Link_.Get(),
                        ::GetSysColor(COLOR_HOTLIGHT));
  link.SetCursor(::LoadCursorW(nullptr, IDC_HAND));
  link.OnClick = On(&TFrmQuellox::lblLinkClick);
  labels_[MainControl::lblLink] = &link;
}

void Win32MainWindow::BuildHistoryPage(HWND page) {
  blockList_.Create(page, mainid::lvBlockList, L"lvBlockList", Bounds(7, 7, 413, 254), tahoma8_.Get(),
                    {{L"序号", kDefaultColumnWidth}, {L"窗口标题", 110}, {L"进程名称", 110}, {L"屏蔽时间", 120}});
}

void Win32MainWindow::BuildTellAdPage(HWND page) {
  auto& picture = AddImage(page, mainid::img1, L"img1", Bounds(16, 12, 193, 189), L"REPORT");
  picture.Proportional = true;
  AddLabel(page, mainid::lbl3, 40, 200, L"关注微信公众号 quellox", tahoma8Bold_.Get(), ::GetSysColor(COLOR_WINDOWTEXT));
  AddLabel(page, mainid::lbl5, 232, 30, L"关注公众号后，请把无法屏蔽的弹窗给我拍照给我即可，另外请附上软件名。",
           tahoma8_.Get(), ::GetSysColor(COLOR_WINDOWTEXT), 168);
  AddLabel(page, mainid::lbl2, 232, 157, L"欢迎在公众号上给我提出建议，上报弹窗以及接收“软件更新通知”。",
           tahoma8_.Get(), ::GetSysColor(COLOR_WINDOWTEXT), 168);
}

void Win32MainWindow::BuildAboutPage(HWND page) {
  const COLORREF text = ::GetSysColor(COLOR_WINDOWTEXT);
  AddLabel(page, mainid::Label2, 28, 25,
           L"Quellox 是一款免费软件，您可以永久免费使用本软件。该软件是作者业余时间开发，无任何商业化的考虑。\r\n\r\n"
           L"如果您有任何建议或需要技术支持，请关注“举报广告”页面的微信公众号，并给我留言，我将会尽快给您回复。\r\n\r\n"
           L"如果您喜欢这款软件，欢迎分享到微博或QQ空间。",
           tahoma8_.Get(), text, 375, 91);
  AddLabel(page, mainid::lblAboutSoftVerCaption, 31, 160, L"软件版本:", tahoma8_.Get(), text);
  AddLabel(page, mainid::lblAboutSoftUpdateCaption, 31, 179, L"软件更新日期:", tahoma8_.Get(), text);
  AddLabel(page, mainid::lblAboutLibUpdateCaption, 31, 198, L"广告库更新日期:", tahoma8_.Get(), text);
  labels_[MainControl::lblAboutSoftVer] =
      &AddLabel(page, mainid::lblAboutSoftVer, 149, 160, L"lblAboutSoftVer", tahoma8_.Get(), text);
  labels_[MainControl::lblAboutSoftUpdate] =
      &AddLabel(page, mainid::lblAboutSoftUpdate, 149, 179, L"lblAboutSoftUpdate", tahoma8_.Get(), text);
  labels_[MainControl::lblAboutLibUpdate] =
      &AddLabel(page, mainid::lblAboutLibUpdate, 149, 198, L"lblAboutLibUpdate", tahoma8_.Get(), text);
}

void Win32MainWindow::SetMouseDownToMoveClient(bool on) {
  moveClient_ = on;
  for (const auto& control : controls_) {
    control->SetMovesForm(on && MovesFormOnMouseDown(ToUtf8(control->KindName()), control->HasClickHandler()));
  }
}

void Win32MainWindow::PaintBackground(HDC dc) {
  RECT client{};
  ::GetClientRect(Hwnd(), &client);
  background_->Draw(dc, client);
  // The counter digits are transparent over the grid.
  grid_->Draw(dc, 522, 64);
}

void Win32MainWindow::ShowPage(int index) {
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i]) ::ShowWindow(pages_[i]->Hwnd(), static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
  }
}

LRESULT Win32MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PaintScope paint(Hwnd());
      PaintBackground(paint.Dc());
      return 0;
    }
    case WM_PRINTCLIENT:
      PaintBackground(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (moveClient_) {
        ::ReleaseCapture();
        ::SendMessageW(Hwnd(), WM_SYSCOMMAND, kScDragMove, 0);
      }
      return 0;
    case WM_SYSCOMMAND:
      if (wParam == SC_CLOSE) {
        Guard([](TFrmQuellox& app) { app.OnCloseSystemCommand(); });
        return 0;
      }
      break;
    case WM_SIZE:
      // Minimized means in the tray: no taskbar button.
      if (wParam == SIZE_MINIMIZED) ::ShowWindow(Hwnd(), SW_HIDE);
      break;
    case WM_SHOWWINDOW:
      if (wParam) Guard([](TFrmQuellox& app) { app.FormShow(); });
      break;
    case WM_TIMER:
      if (wParam == kCheckTimerId) {
        Guard([](TFrmQuellox& app) { app.tmrCheckTimer(); });
        return 0;
      }
      if (wParam == kTrayRetryTimerId) {
        Guard([](TFrmQuellox& app) { app.OnTrayRetryTimer(); });
        return 0;
      }
      if (wParam == kEarlyCheckTimerId) {
        ::KillTimer(Hwnd(), kEarlyCheckTimerId);  // one shot
        Guard([](TFrmQuellox& app) { app.tmrEarlyCheckTimer(); });
        return 0;
      }
      break;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY: {
      const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
      LRESULT result = 0;
      if (!ruleList_.OnNotify(header, result) && !blockList_.OnNotify(header, result)) OnNotify(header);
      return result;
    }
    case kTrayMessage:
      OnTrayMessage(static_cast<UINT>(lParam));
      return 0;
    case WM_CLOSE:
      // Only other programs send it (taskkill, a logoff); the app decides when to end.
      Guard([](TFrmQuellox& app) { app.OnCloseMessage(); });
      return 0;
    case WM_QUERYENDSESSION: {
      bool mayEnd = true;
      Guard([&mayEnd](TFrmQuellox& app) { mayEnd = app.OnQueryEndSession(); });
      return mayEnd ? TRUE : FALSE;
    }
    case WM_ENDSESSION:
      Guard([wParam](TFrmQuellox& app) { app.OnEndSession(wParam != FALSE); });
      return 0;
    case WM_DESTROY:
      EnableCheckTimer(false);
      EnableTrayRetryTimer(false);
      StopEarlyCheckTimer();
      WatchWindowEvents(false);
      Guard([](TFrmQuellox& app) { app.FormClose(); });
      tray_.Remove();
      ::PostQuitMessage(0);
      return 0;
    default:
      if (message == UM_SHOWMAIN) {
        Guard([](TFrmQuellox& app) { app.OnShowMainMessage(); });
        return 0;
      }
      if (message == UM_RULESCHANGED) {
        Guard([](TFrmQuellox& app) { app.OnRulesChangedMessage(); });
        return 0;
      }
      if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        Guard([](TFrmQuellox& app) { app.OnTaskbarCreated(); });
        return 0;
      }
      break;
  }
  return ::DefWindowProcW(Hwnd(), message, wParam, lParam);
}

void Win32MainWindow::OnCommand(int id, int code) {
  switch (id) {
    case mainid::btnNewItem:
      if (code == BN_CLICKED) Guard([](TFrmQuellox& app) { app.btnNewItemClick(); });
      break;
    case mainid::btnDeleteItem:
      if (code == BN_CLICKED) Guard([](TFrmQuellox& app) { app.btnDeleteItemClick(); });
      break;
    case mainid::btnModifyItem:
      if (code == BN_CLICKED) Guard([](TFrmQuellox& app) { app.btnModifyItemClick(); });
      break;
    default:
      break;
  }
}

void Win32MainWindow::OnNotify(const NMHDR& header) {
  if (header.hwndFrom == pgcMain_ && header.code == TCN_SELCHANGE) {
    ShowPage(static_cast<int>(::SendMessageW(pgcMain_, TCM_GETCURSEL, 0, 0)));
  } else if (header.hwndFrom == ruleList_.Hwnd() && header.code == LVN_ITEMCHANGED) {
    const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
    if ((change.uChanged & LVIF_STATE) && (change.uNewState & LVIS_SELECTED) && !(change.uOldState & LVIS_SELECTED)) {
      Guard([](TFrmQuellox& app) { app.lvDataSelectItem(); });
    }
  }
}

void Win32MainWindow::OnTrayMessage(UINT mouseMessage) {
  TrayEvent event{};
  switch (mouseMessage) {
    case WM_LBUTTONDOWN:
      event = TrayEvent::LeftButtonDown;
      break;
    case WM_LBUTTONDBLCLK:
      event = TrayEvent::LeftDoubleClick;
      break;
    case WM_RBUTTONUP:
      event = TrayEvent::RightButtonUp;
      break;
    default:
      return;
  }
  Guard([event](TFrmQuellox& app) { app.OnTrayEvent(event); });
}

TrayMenuItem Win32MainWindow::TrackTrayMenu() {
  if (!Hwnd()) return TrayMenuItem::None;
  POINT at{};
  ::GetCursorPos(&at);
  // The menu closes when the user clicks elsewhere only if the window is in the foreground.
  ::SetForegroundWindow(Hwnd());
  const UINT chosen = static_cast<UINT>(::TrackPopupMenu(
      trayMenu_.Get(), TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, Hwnd(), nullptr));
  ::PostMessageW(Hwnd(), WM_NULL, 0, 0);
  switch (chosen) {
    case mainid::mniN1:
      return TrayMenuItem::mniN1;
    case mainid::mniN3:
      return TrayMenuItem::mniN3;
    default:
      return TrayMenuItem::None;
  }
}

bool Win32MainWindow::AddTrayIcon() { return Hwnd() && tray_.Add(Hwnd(), smallIcon_.Get(), L"Quellox已最小化"); }

void Win32MainWindow::EnableTrayRetryTimer(bool enabled) {
  if (!Hwnd()) return;
  if (enabled) {
    ::SetTimer(Hwnd(), kTrayRetryTimerId, kTrayRetryMs, nullptr);
  } else {
    ::KillTimer(Hwnd(), kTrayRetryTimerId);
  }
}

WindowHandle Win32MainWindow::Handle() { return reinterpret_cast<WindowHandle>(Hwnd()); }

void Win32MainWindow::SetRowSource(MainList list, const RowSource* source) { List(list).SetSource(source); }

void Win32MainWindow::SetRowCount(MainList list, int count) { List(list).SetRowCount(count); }

void Win32MainWindow::RowChanged(MainList list, int row) { List(list).RowChanged(row); }

void Win32MainWindow::RowDeleted(MainList list, int row) { List(list).RowDeleted(row); }

int Win32MainWindow::SelectedRuleRow() { return ruleList_.SelectedRow(); }

void Win32MainWindow::SetCounterDigit(int place, int digit) {
  if (place < 1 || place > 4 || digit < 0 || digit > 9) throw std::out_of_range("counter digit");
  digits_[static_cast<size_t>(place - 1)]->SetPicture(Png(L"NUM" + std::to_wstring(digit)));
}

HWND Win32MainWindow::ControlWindow(MainControl control) const {
  if (auto label = labels_.find(control); label != labels_.end()) return label->second->Hwnd();
  if (auto named = named_.find(control); named != named_.end()) return named->second;
  return nullptr;
}

void Win32MainWindow::SetControlVisible(MainControl control, bool visible) {
  if (HWND window = ControlWindow(control)) ::ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

void Win32MainWindow::SetControlText(MainControl control, const std::string& text) {
  if (auto label = labels_.find(control); label != labels_.end()) {
    label->second->SetText(ToUtf16(text));
  } else if (HWND window = ControlWindow(control)) {
    ::SetWindowTextW(window, ToUtf16(text).c_str());
    ::InvalidateRect(window, nullptr, FALSE);
  }
}

void Win32MainWindow::SelectPage(MainPage page) {
  const int index = static_cast<int>(page);
  ::SendMessageW(pgcMain_, TCM_SETCURSEL, index, 0);
  ShowPage(index);
}

void Win32MainWindow::EnableCheckTimer(bool enabled) {
  if (!Hwnd()) return;
  // The timer counts as on only when the system gave it.
  if (enabled) {
    const int interval = checkIntervalMs_ > 0 ? checkIntervalMs_ : kCheckIntervalMs;
    checkTimerOn_ = ::SetTimer(Hwnd(), kCheckTimerId, static_cast<UINT>(interval), nullptr) != 0;
  } else {
    ::KillTimer(Hwnd(), kCheckTimerId);
    checkTimerOn_ = false;
  }
}

void Win32MainWindow::StartEarlyCheckTimer(int delayMs) {
  if (Hwnd()) ::SetTimer(Hwnd(), kEarlyCheckTimerId, static_cast<UINT>(delayMs), nullptr);
}

void Win32MainWindow::StopEarlyCheckTimer() {
  if (Hwnd()) ::KillTimer(Hwnd(), kEarlyCheckTimerId);
}

void Win32MainWindow::WatchWindowEvents(bool on) {
  if (!on) {
    windowEvents_.reset();
    return;
  }
  if (windowEvents_) return;
  windowEvents_ = std::make_unique<WindowEventHook>([this] { Guard([](TFrmQuellox& app) { app.OnWindowEvent(); }); });
  // Without the hook the check timer alone blocks, as it always could.
  if (!windowEvents_->Installed()) windowEvents_.reset();
}

void Win32MainWindow::ShowMain() {
  if (!Hwnd()) return;
  ::ShowWindow(Hwnd(), ::IsIconic(Hwnd()) ? SW_RESTORE : SW_SHOW);
  ::SetForegroundWindow(Hwnd());
}

void Win32MainWindow::MinimizeToTray() {
  if (Hwnd()) ::ShowWindow(Hwnd(), SW_MINIMIZE);
}

bool Win32MainWindow::IsShown() { return Hwnd() && ::IsWindowVisible(Hwnd()) && !::IsIconic(Hwnd()); }

void Win32MainWindow::SetWindowEnabled(bool enabled) {
  if (Hwnd()) ::EnableWindow(Hwnd(), enabled);
}

void Win32MainWindow::ShowTrayBalloon(const std::string& title, const std::string& text, int timeoutSeconds) {
  tray_.ShowBalloon(ToUtf16(title), ToUtf16(text), timeoutSeconds);
}

void Win32MainWindow::RemoveTrayIcon() { tray_.Remove(); }

void Win32MainWindow::PostRulesChanged() {
  if (Hwnd()) ::PostMessageW(Hwnd(), UM_RULESCHANGED, 0, 0);
}

void Win32MainWindow::CloseWindow() {
  if (Hwnd()) ::DestroyWindow(Hwnd());
}

}  // namespace quellox
