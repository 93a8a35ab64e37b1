#include "platform/win32/app/Win32MainWindow.h"

#include <commctrl.h>
#include <windowsx.h>

#include <span>
#include <stdexcept>
#include <vector>

#include "platform/win32/adapters/MessageFilter.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/Win32Check.h"
#include "platform/win32/app/ControlIds.h"
#include "platform/win32/app/ImageControl.h"
#include "platform/win32/app/LabelControl.h"
#include "system/ScopeExit.h"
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
// The last column names the rule that made the block (公共 12, 自定义 3); older records have
// none. Together they fit beside the scroll bar.
constexpr ListColumn kBlockColumns[] = {
    {L"序号", 36}, {L"窗口标题", 96}, {L"进程名称", 86}, {L"屏蔽时间", 110}, {L"拦截规则", 64}};

// The programs page: a program, its list (受保护 / 信任) and whether the user put it there.
constexpr ListColumn kProgramColumns[] = {{L"程序", 200}, {L"名单", 90}, {L"来源", 90}};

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

// One row a control, and the command its click sends.
struct MainControlRow {
  ControlSpec Spec;
  std::optional<MainCommand> Command;
};
constexpr std::optional<MainCommand> kNoCommand;

const MainControlRow kControls[] = {
#define QUELLOX_CONTROL(name, parent, ...) {mainid::name, L"" #name, mainid::parent, __VA_ARGS__},
#include "platform/win32/app/MainControls.def"
#undef QUELLOX_CONTROL
};

}  // namespace

Win32MainWindow::Win32MainWindow(Dialogs& dialogs) : dialogs_(dialogs) {}

Win32MainWindow::~Win32MainWindow() { tray_.Remove(); }

void Win32MainWindow::ShowError(const std::string& text) {
  if (events_) {
    events_->ErrorEscaped(text);
  } else {
    dialogs_.Error(text);
  }
}

void Win32MainWindow::Create() {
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
  LetThroughFromLowerRights(Hwnd(), {static_cast<UINT>(UM_SHOWMAIN), taskbarCreated_});
  background_ = controls_.Png(L"BACKGROUND");
  grid_ = controls_.Png(L"GRID");
  controls_.Begin(Hwnd(), FontName::Default);
  for (const auto& row : kControls) {
    VirtualListView* list =
        row.Spec.Kind == ControlKind::List ? &List(static_cast<MainList>(row.Spec.View.Value)) : nullptr;
    std::function<void()> click;
    if (row.Command) {
      click = [this, command = *row.Command] { Tell([command](MainViewEvents& app) { app.Command(command); }); };
    }
    controls_.Make(row.Spec, std::move(click), list);
  }
  controls_.Finish();
  for (const MainList list : {MainList::lvData, MainList::lvBlockList, MainList::lvPrograms}) {
    List(list).OnGesture = [this, list](ListGesture gesture) {
      Tell([list, gesture](MainViewEvents& app) { app.ListInput(list, gesture); });
    };
  }
  controls_.OnPageShown = [this](int page) {
    Tell([page](MainViewEvents& app) { app.PageShown(static_cast<MainPage>(page)); });
  };
  // The design selects the about page; creation selects the rule page.
  SelectPage(MainPage::tsAbout);

  trayMenu_.Reset(::CreatePopupMenu());
  LogIfFailed(::AppendMenuW(trayMenu_.Get(), MF_STRING, kMenuShow, L"显示"), "AppendMenuW");
  LogIfFailed(::AppendMenuW(trayMenu_.Get(), MF_SEPARATOR, 0, nullptr), "AppendMenuW");
  LogIfFailed(::AppendMenuW(trayMenu_.Get(), MF_STRING, kMenuExit, L"退出"), "AppendMenuW");
  // What a left click on the icon does, drawn bold.
  LogIfFailed(::SetMenuDefaultItem(trayMenu_.Get(), kMenuShow, FALSE), "SetMenuDefaultItem");
}

void Win32MainWindow::SetMouseDownToMoveClient(bool on) {
  moveClient_ = on;
  controls_.SetMovesForm(on);
}

bool Win32MainWindow::PreTranslate(MSG& msg) {
  if (!Hwnd() || (msg.hwnd != Hwnd() && !::IsChild(Hwnd(), msg.hwnd))) return false;
  if (msg.message == WM_KEYDOWN) {
    const bool control = ::GetKeyState(VK_CONTROL) < 0;
    const bool shift = ::GetKeyState(VK_SHIFT) < 0;
    const bool alt = ::GetKeyState(VK_MENU) < 0;
    switch (msg.wParam) {
      case VK_TAB:
        if (alt) break;
        if (control) {
          TurnPage(shift ? -1 : 1);
        } else {
          // Our own order, the rows': the dialog manager walks into a control parent
          // instead of stopping at it, so it would skip the page control or its pages.
          MoveFocus(controls_.NextTabStop(::GetFocus(), shift));
        }
        return true;
      case VK_NEXT:
      case VK_PRIOR:
        if (!control || alt) break;
        TurnPage(msg.wParam == VK_NEXT ? 1 : -1);
        return true;
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
        // The dialog manager would move the focus to the next control of the group, a label
        // as well; only controls that use the arrows get them.
        if (!(::SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)) &
              (DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
          return true;
        }
        break;
      default:
        break;
    }
  }
  return ::IsDialogMessageW(Hwnd(), &msg) != FALSE;
}

void Win32MainWindow::MoveFocus(HWND to) {
  if (!to) return;
  ::SetFocus(to);
  // Keyboard cues (focus rectangles) show from the first key on, as in a dialog.
  ::SendMessageW(Hwnd(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

void Win32MainWindow::TurnPage(int step) {
  HWND pages = controls_.Find(mainid::pgcMain);
  if (!pages) return;
  const int count = static_cast<int>(::SendMessageW(pages, TCM_GETITEMCOUNT, 0, 0));
  if (count <= 0) return;
  const int current = static_cast<int>(::SendMessageW(pages, TCM_GETCURSEL, 0, 0));
  const int next = ((current < 0 ? 0 : current) + step + count) % count;
  controls_.SelectPage(next);
  HWND page = controls_.Find(ViewOf(static_cast<MainPage>(next)));
  HWND first = page ? controls_.FirstTabStopIn(page) : nullptr;
  MoveFocus(first ? first : pages);
  Tell([next](MainViewEvents& app) { app.PageShown(static_cast<MainPage>(next)); });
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
    case WM_ACTIVATE:
      // A plain window gives the focus to itself when it comes back (after a box, the
      // editor, another program): keys would reach no control. It goes back to the
      // control that had it, as in a dialog.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus && ::IsChild(Hwnd(), focus)) lastFocus_ = focus;
      } else if (!HIWORD(wParam)) {
        if (HWND focus = FocusOnActivate()) ::SetFocus(focus);
      }
      return 0;
    case WM_SETFOCUS:
      if (HWND focus = FocusOnActivate()) ::SetFocus(focus);
      return 0;
    case WM_SIZE:
      // Minimized means in the tray: no taskbar button.
      if (wParam == SIZE_MINIMIZED) ::ShowWindow(Hwnd(), SW_HIDE);
      break;
    case WM_SHOWWINDOW:
      if (wParam) {
        Tell([](MainViewEvents& app) { app.Shown(); });
      } else {
        Tell([](MainViewEvents& app) { app.Hidden(); });
      }
      break;
    case WM_COMMAND:
      // The dialog manager's Enter and Escape.
      if (LOWORD(wParam) == IDOK && lParam == 0) {
        OnEnter();
        return 0;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        Tell([](MainViewEvents& app) { app.CloseCommand(); });
        return 0;
      }
      controls_.Command(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CONTEXTMENU:
      OnContextMenu(reinterpret_cast<HWND>(wParam), lParam);
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // The common controls on a page (the programs page's caption and buttons) sit on its white.
      ::SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
      return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
    case WM_NOTIFY: {
      LRESULT result = 0;
      controls_.Notify(*reinterpret_cast<const NMHDR*>(lParam), result);
      return result;
    }
    case kTrayMessage:
      OnTrayMessage(wParam, lParam);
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

void Win32MainWindow::OnTrayMessage(WPARAM wParam, LPARAM lParam) {
  const TrayCallback callback = tray_.Decode(wParam, lParam);
  TrayEvent event{};
  switch (callback.Event) {
    case WM_LBUTTONDOWN:
      event = TrayEvent::LeftButtonDown;
      break;
    case WM_LBUTTONDBLCLK:
      event = TrayEvent::LeftDoubleClick;
      break;
    case WM_RBUTTONUP:
      // With the newer callbacks the menu is asked for by WM_CONTEXTMENU, which also
      // comes from the keyboard; answering both would open it twice.
      if (tray_.NewerCallbacks()) return;
      event = TrayEvent::RightButtonUp;
      break;
    case NIN_SELECT:
      event = TrayEvent::Select;
      break;
    case NIN_KEYSELECT:
      event = TrayEvent::KeySelect;
      break;
    case WM_CONTEXTMENU:
      event = TrayEvent::ContextMenu;
      if (callback.HasAnchor) trayMenuAt_ = callback.Anchor;
      break;
    default:
      return;
  }
  Tell([event](MainViewEvents& app) { app.Tray(event); });
}

std::optional<MainList> Win32MainWindow::ListOf(HWND window) const {
  for (const MainList list : {MainList::lvData, MainList::lvBlockList, MainList::lvPrograms}) {
    if (window && lists_[static_cast<size_t>(list)].Hwnd() == window) return list;
  }
  return std::nullopt;
}

void Win32MainWindow::OnContextMenu(HWND window, LPARAM at) {
  const std::optional<MainList> list = ListOf(window);
  if (!list) return;
  // From the keyboard (Shift+F10, the menu key) the point is -1, -1: the menu opens at
  // the selected row.
  if (at == -1) {
    listMenuAt_ = List(*list).MenuPoint();
  } else {
    listMenuAt_ = POINT{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  }
  Tell([list](MainViewEvents& app) { app.ListInput(*list, ListGesture::ContextMenu); });
}

void Win32MainWindow::OnEnter() {
  HWND focus = ::GetFocus();
  if (const std::optional<MainList> list = ListOf(focus)) {
    Tell([list](MainViewEvents& app) { app.ListInput(*list, ListGesture::EnterKey); });
    return;
  }
  // A push button (the rule page's tool buttons) that has the focus is pressed.
  if (focus && ::IsChild(Hwnd(), focus) && (::SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)) {
    controls_.Command(::GetDlgCtrlID(focus), BN_CLICKED);
  }
}

int Win32MainWindow::TrackListMenu(MainList list, const std::vector<MenuEntry>& entries) {
  if (!Hwnd() || entries.empty()) return -1;
  UniqueMenu menu(::CreatePopupMenu());
  if (!LogIfFailed(menu.Get() != nullptr, "CreatePopupMenu")) return -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const UINT id = static_cast<UINT>(i + 1);
    if (entries[i].Text.empty()) {
      LogIfFailed(::AppendMenuW(menu.Get(), MF_SEPARATOR, 0, nullptr), "AppendMenuW");
      continue;
    }
    LogIfFailed(::AppendMenuW(menu.Get(), MF_STRING | (entries[i].Enabled ? 0 : MF_GRAYED), id,
                              ToUtf16(entries[i].Text).c_str()),
                "AppendMenuW");
    if (entries[i].Default) ::SetMenuDefaultItem(menu.Get(), id, FALSE);
  }
  POINT at{};
  if (listMenuAt_) {
    at = *listMenuAt_;
  } else if (List(list).Hwnd() && ::GetFocus() == List(list).Hwnd()) {
    at = List(list).MenuPoint();
  } else {
    ::GetCursorPos(&at);
  }
  listMenuAt_.reset();
  const UINT chosen = static_cast<UINT>(
      ::TrackPopupMenu(menu.Get(), TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, Hwnd(), nullptr));
  return chosen == 0 ? -1 : static_cast<int>(chosen) - 1;
}

bool Win32MainWindow::SetClipboardText(const std::string& text) {
  if (!Hwnd()) return false;
  const std::wstring wide = ToUtf16(text);
  // Another program (a clipboard viewer) may hold the clipboard for a moment.
  bool open = false;
  for (int attempt = 0; attempt < 5 && !open; ++attempt) {
    open = ::OpenClipboard(Hwnd()) != FALSE;
    if (!open) ::Sleep(20);
  }
  if (!LogIfFailed(open, "OpenClipboard")) return false;
  const ScopeExit close([] { ::CloseClipboard(); });
  ::EmptyClipboard();
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
  if (!LogIfFailed(memory != nullptr, "GlobalAlloc")) return false;
  if (auto* target = static_cast<wchar_t*>(::GlobalLock(memory))) {
    wide.copy(target, wide.size());
    target[wide.size()] = L'\0';
    ::GlobalUnlock(memory);
  }
  // Once the clipboard took the memory it is the clipboard's.
  if (!LogIfFailed(::SetClipboardData(CF_UNICODETEXT, memory) != nullptr, "SetClipboardData")) {
    ::GlobalFree(memory);
    return false;
  }
  return true;
}

void Win32MainWindow::SetTrayTip(const std::string& text) { tray_.SetTip(ToUtf16(text)); }

void Win32MainWindow::SelectRow(MainList list, int row) {
  List(list).SelectRow(row);
  // Also when the window is not active yet (the editor is still going): it comes back here.
  if (List(list).Hwnd()) lastFocus_ = List(list).Hwnd();
}

HWND Win32MainWindow::FocusOnActivate() const {
  const auto usable = [this](HWND window) {
    return window && ::IsChild(Hwnd(), window) && ::IsWindowVisible(window) && ::IsWindowEnabled(window);
  };
  if (usable(lastFocus_)) return lastFocus_;
  HWND rules = lists_[static_cast<size_t>(MainList::lvData)].Hwnd();
  if (usable(rules)) return rules;
  HWND pages = controls_.Find(mainid::pgcMain);
  return usable(pages) ? pages : nullptr;
}

TrayMenuItem Win32MainWindow::TrackTrayMenu() {
  if (!Hwnd()) return TrayMenuItem::None;
  POINT at{};
  if (trayMenuAt_) {
    at = *trayMenuAt_;
    trayMenuAt_.reset();
  } else {
    ::GetCursorPos(&at);
  }
  // The menu closes when the user clicks elsewhere only if the window is in the foreground.
  ::SetForegroundWindow(Hwnd());
  const UINT chosen = static_cast<UINT>(::TrackPopupMenu(
      trayMenu_.Get(), TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, Hwnd(), nullptr));
  ::PostMessageW(Hwnd(), WM_NULL, 0, 0);
  // A menu left without a choice (Escape) gives the keyboard back to the notification area.
  if (chosen == 0) tray_.ReturnFocus();
  switch (chosen) {
    case kMenuShow:
      return TrayMenuItem::mniN1;
    case kMenuExit:
      return TrayMenuItem::mniN3;
    default:
      return TrayMenuItem::None;
  }
}

bool Win32MainWindow::AddTrayIcon() { return Hwnd() && tray_.Add(Hwnd(), smallIcon_.Get(), tray_.Tip()); }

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
  // What a screen reader says for the picture: its digit.
  ::SetWindowTextW(image->Hwnd(), std::to_wstring(digit).c_str());
}

void Win32MainWindow::SetControlVisible(MainControl control, bool visible) {
  HWND window = controls_.Find(ViewOf(control));
  if (!window) return;
  if (visible) {
    ::ShowWindow(window, SW_SHOWNA);
    if (window == focusHeir_.To) {
      if (::GetFocus() == focusHeir_.Holder) ::SetFocus(window);
      focusHeir_ = {};
    }
    return;
  }
  if (::GetFocus() == window) {
    // A switch pressed from the keyboard hides itself for its twin at the same place
    // (the core may show the twin before or after): the focus goes to the twin, never
    // to the frame. Until the twin is shown, the next control holds it.
    HWND twin = controls_.TwinOf(window);
    if (twin && ::IsWindowVisible(twin)) {
      ::SetFocus(twin);
    } else {
      HWND holder = controls_.NextTabStop(window, false);
      ::SetFocus(holder);
      focusHeir_ = {twin, holder};
    }
  }
  ::ShowWindow(window, SW_HIDE);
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

std::string Win32MainWindow::ControlText(MainControl control) {
  HWND window = controls_.Find(ViewOf(control));
  if (!window) return {};
  std::vector<wchar_t> text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1);
  const int length = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  return ToUtf8(std::wstring_view(text.data(), static_cast<size_t>(length)));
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
  windowEvents_ = std::make_unique<WindowEventHook>(
      [this](HWND window) {
        Tell([window](MainViewEvents& app) { app.WindowEvent(reinterpret_cast<WindowHandle>(window)); });
      },
      [this](HWND window) {
        Tell([window](MainViewEvents& app) { app.WindowMoved(reinterpret_cast<WindowHandle>(window)); });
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
