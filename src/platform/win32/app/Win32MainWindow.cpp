#include "platform/win32/app/Win32MainWindow.h"

#include <commctrl.h>
#include <windowsx.h>

#include <span>
#include <stdexcept>
#include <vector>

#include "app/RuleList.h"
#include "app/TFrmQuellox.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/Win32Check.h"
#include "platform/win32/app/ControlIds.h"
#include "platform/win32/app/ImageControl.h"
#include "platform/win32/app/LabelControl.h"
#include "system/Version.h"
#include "ui/DragRules.h"

namespace quellox {

namespace {

constexpr UINT_PTR kCheckTimerId = 1;
constexpr UINT_PTR kTrayRetryTimerId = 2;
// Often enough that the icon appears soon after the shell's notification area does.
constexpr UINT kTrayRetryMs = 2000;
constexpr UINT_PTR kEarlyCheckTimerId = 3;
// The tray menu pm1.
constexpr UINT kMenuShow = 1200;  // mniN1
constexpr UINT kMenuExit = 1202;  // mniN3

constexpr Color kWhite = Rgb(255, 255, 255);
constexpr Color kColumnText = Rgb(85, 85, 85);
constexpr Color kLinkText = Rgb(88, 88, 88);
constexpr Color kLinkActive = Rgb(124, 124, 124);
constexpr Color kSilver = Rgb(192, 192, 192);
constexpr Color kWindowText = SystemColor(COLOR_WINDOWTEXT);
// The toolkit's width for a list column that sets none.
constexpr int kDefaultColumnWidth = 50;
// The rule list's columns as the core describes them, kept for the window's lifetime.
std::span<const ListColumn> RuleColumns() {
  static const std::vector<std::wstring> titles = [] {
    std::vector<std::wstring> made;
    for (const RuleListColumn& column : RuleListColumns()) made.push_back(ToUtf16(column.Title));
    return made;
  }();
  static const std::vector<ListColumn> columns = [] {
    std::vector<ListColumn> made;
    const std::vector<RuleListColumn> described = RuleListColumns();
    for (std::size_t i = 0; i < described.size(); ++i) made.push_back({titles[i].c_str(), described[i].Width});
    return made;
  }();
  return columns;
}
constexpr ListColumn kBlockColumns[] = {
    {L"序号", kDefaultColumnWidth}, {L"窗口标题", 110}, {L"进程名称", 110}, {L"屏蔽时间", 120}};

// The messages that are plain app events, whatever else they carry: the message, the
// wParam it must have (kAnyParam: any), the event. A one-shot timer is stopped first.
constexpr WPARAM kAnyParam = ~WPARAM{0};
struct AppMessage {
  UINT Message;
  WPARAM Param;
  void (MainViewEvents::*Event)();
  bool OneShotTimer = false;
};
constexpr AppMessage kAppMessages[] = {
    {WM_SYSCOMMAND, SC_CLOSE, &MainViewEvents::CloseCommand},
    {WM_TIMER, kCheckTimerId, &MainViewEvents::CheckTimer},
    {WM_TIMER, kTrayRetryTimerId, &MainViewEvents::TrayRetryTimer},
    {WM_TIMER, kEarlyCheckTimerId, &MainViewEvents::EarlyCheckTimer, true},
    // Only other programs send it (taskkill, a logoff); the app decides when to end.
    {WM_CLOSE, kAnyParam, &MainViewEvents::CloseMessage},
    {UM_SHOWMAIN, kAnyParam, &MainViewEvents::ShowMainMessage},
};

using mainid::Form;
using enum ControlKind;

const ControlRow<TFrmQuellox> kControls[] = {
#define QUELLOX_CONTROL(name, parent, ...) {mainid::name, L"" #name, mainid::parent, __VA_ARGS__},
#include "platform/win32/app/MainControls.def"
#undef QUELLOX_CONTROL
};

}  // namespace

Win32MainWindow::Win32MainWindow(Dialogs& dialogs) : dialogs_(dialogs) {}

Win32MainWindow::~Win32MainWindow() { tray_.Remove(); }

std::function<void()> Win32MainWindow::On(void (TFrmQuellox::*handler)(), const wchar_t* name) {
  return [this, handler, where = ToUtf8(name)] {
    if (app_) app_->Errors().Guard(where, [this, handler] { (app_->*handler)(); });
  };
}

void Win32MainWindow::ShowError(const std::string& text) {
  if (app_) {
    app_->Errors().Escaped("TFrmQuellox", text);
  } else {
    dialogs_.Error(text);
  }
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
  const int x = work.left + (work.right - work.left - kMainWidth) / 2;
  const int y = work.top + (work.bottom - work.top - kMainHeight) / 2;
  const std::wstring mainClass = ToUtf16(kMainWindowClass);
  CreateWindowOf(WindowClass{mainClass.c_str(), bigIcon_.Get(), smallIcon_.Get()}, 0, ToUtf16(kWindowCaption),
                 WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, RECT{x, y, x + kMainWidth, y + kMainHeight},
                 nullptr, nullptr);

  taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
  // Run as administrator, this window would not get a second start's show request nor the
  // shell's TaskbarCreated from programs with lower rights (UIPI) unless it lets them through.
  for (const UINT message : {static_cast<UINT>(UM_SHOWMAIN), taskbarCreated_}) {
    if (message != 0) ::ChangeWindowMessageFilterEx(Hwnd(), message, MSGFLT_ALLOW, nullptr);
  }
  background_ = controls_.Png(L"BACKGROUND");
  grid_ = controls_.Png(L"GRID");
  controls_.Begin(Hwnd(), FontName::Default);
  for (const auto& row : kControls) {
    VirtualListView* list =
        row.Spec.Kind == ControlKind::List ? &List(static_cast<MainList>(row.Spec.View.Value)) : nullptr;
    controls_.Make(row.Spec, row.Handler ? On(row.Handler, row.Spec.Name) : nullptr, list);
  }
  controls_.Finish();
  // The design selects the about page; creation selects the rule page.
  SelectPage(MainPage::tsAbout);

  trayMenu_.Reset(::CreatePopupMenu());
  LogIfFailed(::AppendMenuW(trayMenu_.Get(), MF_STRING, kMenuShow, L"显示"), "AppendMenuW");
  LogIfFailed(::AppendMenuW(trayMenu_.Get(), MF_SEPARATOR, 0, nullptr), "AppendMenuW");
  LogIfFailed(::AppendMenuW(trayMenu_.Get(), MF_STRING, kMenuExit, L"退出"), "AppendMenuW");
}

void Win32MainWindow::SetMouseDownToMoveClient(bool on) {
  moveClient_ = on;
  controls_.SetMovesForm(on);
}

void Win32MainWindow::PaintBackground(HDC dc) {
  RECT client{};
  ::GetClientRect(Hwnd(), &client);
  background_->Draw(dc, client);
  // The counter digits are transparent over the grid.
  grid_->Draw(dc, kCounterX, kCounterY);
}

LRESULT Win32MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  for (const AppMessage& row : kAppMessages) {
    if (row.Message != message || (row.Param != kAnyParam && row.Param != wParam)) continue;
    if (row.OneShotTimer) ::KillTimer(Hwnd(), wParam);
    Tell([&row](MainViewEvents& app) { (app.*row.Event)(); });
    return 0;
  }
  if (message == taskbarCreated_ && taskbarCreated_ != 0) {
    Tell([](MainViewEvents& app) { app.TaskbarCreated(); });
    return 0;
  }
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
    case WM_SIZE:
      // Minimized means in the tray: no taskbar button.
      if (wParam == SIZE_MINIMIZED) ::ShowWindow(Hwnd(), SW_HIDE);
      break;
    case WM_SHOWWINDOW:
      if (wParam) Tell([](MainViewEvents& app) { app.Shown(); });
      break;
    case WM_COMMAND:
      controls_.Command(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY: {
      LRESULT result = 0;
      controls_.Notify(*reinterpret_cast<const NMHDR*>(lParam), result);
      return result;
    }
    case kTrayMessage:
      OnTrayMessage(static_cast<UINT>(lParam));
      return 0;
    case WM_QUERYENDSESSION: {
      bool mayEnd = true;
      Tell([&mayEnd](MainViewEvents& app) { mayEnd = app.QueryEndSession(); });
      return mayEnd ? TRUE : FALSE;
    }
    case WM_ENDSESSION:
      Tell([wParam](MainViewEvents& app) { app.EndSession(wParam != FALSE); });
      return 0;
    case WM_DESTROY:
      EnableCheckTimer(false);
      EnableTrayRetryTimer(false);
      StopEarlyCheckTimer();
      WatchWindowEvents(false);
      Tell([](MainViewEvents& app) { app.Destroyed(); });
      tray_.Remove();
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(Hwnd(), message, wParam, lParam);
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
  Tell([event](MainViewEvents& app) { app.Tray(event); });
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
    case kMenuShow:
      return TrayMenuItem::mniN1;
    case kMenuExit:
      return TrayMenuItem::mniN3;
    default:
      return TrayMenuItem::None;
  }
}

bool Win32MainWindow::AddTrayIcon() { return Hwnd() && tray_.Add(Hwnd(), smallIcon_.Get(), L"Quellox已最小化"); }

void Win32MainWindow::EnableTrayRetryTimer(bool enabled) {
  if (!Hwnd()) return;
  if (enabled) {
    LogIfFailed(::SetTimer(Hwnd(), kTrayRetryTimerId, kTrayRetryMs, nullptr) != 0, "SetTimer");
  } else {
    ::KillTimer(Hwnd(), kTrayRetryTimerId);
  }
}

WindowHandle Win32MainWindow::Handle() { return reinterpret_cast<WindowHandle>(Hwnd()); }

void Win32MainWindow::SetRowSource(MainList list, const RowSource* source) { List(list).SetSource(source); }

void Win32MainWindow::SetRowCount(MainList list, int count) { List(list).SetRowCount(count); }

void Win32MainWindow::RowChanged(MainList list, int row) { List(list).RowChanged(row); }

void Win32MainWindow::RowDeleted(MainList list, int row) { List(list).RowDeleted(row); }

int Win32MainWindow::SelectedRuleRow() { return List(MainList::lvData).SelectedRow(); }

void Win32MainWindow::SetCounterDigit(int place, int digit) {
  auto* image = controls_.Object<ImageControl>(CounterDigit(place));
  if (!image || digit < 0 || digit > 9) throw std::out_of_range("counter digit");
  image->SetPicture(controls_.Png(L"NUM" + std::to_wstring(digit)));
}

void Win32MainWindow::SetControlVisible(MainControl control, bool visible) {
  if (HWND window = controls_.Find(ViewOf(control))) ::ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

void Win32MainWindow::SetControlText(MainControl control, const std::string& text) {
  if (controls_.KindOf(ViewOf(control)) == ControlKind::Label) {
    // A label sizes itself to its new text.
    controls_.Object<LabelControl>(ViewOf(control))->SetText(ToUtf16(text));
  } else if (HWND window = controls_.Find(ViewOf(control))) {
    ::SetWindowTextW(window, ToUtf16(text).c_str());
    ::InvalidateRect(window, nullptr, FALSE);
  }
}

void Win32MainWindow::SelectPage(MainPage page) { controls_.SelectPage(static_cast<int>(page)); }

void Win32MainWindow::EnableCheckTimer(bool enabled) {
  if (!Hwnd()) return;
  if (enabled) {
    // Without the timer, window events still bring cycles; the failure is in the log.
    const int interval = checkIntervalMs_ > 0 ? checkIntervalMs_ : kCheckIntervalMs;
    LogIfFailed(::SetTimer(Hwnd(), kCheckTimerId, static_cast<UINT>(interval), nullptr) != 0, "SetTimer");
  } else {
    ::KillTimer(Hwnd(), kCheckTimerId);
  }
}

void Win32MainWindow::StartEarlyCheckTimer(int delayMs) {
  if (Hwnd()) LogIfFailed(::SetTimer(Hwnd(), kEarlyCheckTimerId, static_cast<UINT>(delayMs), nullptr) != 0, "SetTimer");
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
  windowEvents_ = std::make_unique<WindowEventHook>([this](HWND window) {
    Tell([window](MainViewEvents& app) { app.WindowEvent(reinterpret_cast<WindowHandle>(window)); });
  });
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

void Win32MainWindow::CloseWindow() {
  if (Hwnd()) ::DestroyWindow(Hwnd());
}

}  // namespace quellox
