// The real main window "TFrmQuellox": a borderless skin window with the controls of its
// table (MainControls.def), tray icon and check timer. It shows what the app tells it
// through MainView and reports every event and command through MainViewEvents; it
// decides nothing itself.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/adapters/WindowEventHook.h"
#include "platform/win32/adapters/WindowsApi.h"
#include "platform/win32/app/ControlTable.h"
#include "platform/win32/app/GdiHandles.h"
#include "platform/win32/app/Picture.h"
#include "platform/win32/app/TrayIcon.h"
#include "platform/win32/app/VirtualListView.h"
#include "platform/win32/app/Window.h"
#include "ports/Dialogs.h"
#include "ports/MainView.h"

namespace quellox {

// The client area, and where the block counter's grid sits on it.
inline constexpr int kMainWidth = 652;
inline constexpr int kMainHeight = 435;
inline constexpr int kCounterX = 522;
inline constexpr int kCounterY = 64;

class Win32MainWindow final : public Window, public MainView {
 public:
  explicit Win32MainWindow(Dialogs& dialogs);
  ~Win32MainWindow() override;
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  // Creates the hidden window and its controls, reporting to the events set before (the
  // app's) from the first message on; throws with the reason when one of them cannot be
  // made. The window must be destroyed before the events' owner goes away.
  void Create();
  // The form base's drag switch: the form and its plain pictures, labels and panels move it.
  void SetMouseDownToMoveClient(bool on);
  // The window's keys before they are dispatched, as a dialog's: Tab and Shift+Tab walk
  // the controls, Ctrl+Tab / Ctrl+PgDn (with Shift / PgUp backwards) change the page, and
  // the dialog manager does Enter and Escape. True when msg was handled here.
  bool PreTranslate(MSG& msg);

  // MainView.
  void SetEvents(MainViewEvents* events) override { events_ = events; }
  WindowHandle Handle() override;
  void SetRowSource(MainList list, const RowSource* source) override;
  void SetRowCount(MainList list, int count) override;
  void RowChanged(MainList list, int row) override;
  void RowDeleted(MainList list, int row) override;
  int SelectedRuleRow() override;
  std::vector<int> SelectedRows(MainList list) override { return List(list).SelectedRows(); }
  void SelectRow(MainList list, int row) override;
  void ShowRow(MainList list, int row) override { List(list).ShowRow(row); }
  int TrackListMenu(MainList list, const std::vector<MenuEntry>& entries) override;
  bool SetClipboardText(const std::string& text) override;
  void SetTrayTip(const std::string& text) override;
  void SetCounterDigit(int place, int digit) override;
  void SetControlVisible(MainControl control, bool visible) override;
  void SetControlText(MainControl control, const std::string& text) override;
  std::string ControlText(MainControl control) override;
  void SelectPage(MainPage page) override;
  void EnableCheckTimer(bool enabled) override;
  void SetCheckInterval(int milliseconds) override { checkIntervalMs_ = milliseconds; }
  void StartEarlyCheckTimer(int delayMs) override;
  void StopEarlyCheckTimer() override;
  void WatchWindowEvents(bool on) override;
  void ShowMain() override;
  void MinimizeToTray() override;
  bool IsShown() override;
  void SetWindowEnabled(bool enabled) override;
  void ShowTrayBalloon(const std::string& title, const std::string& text, int timeoutSeconds) override;
  bool AddTrayIcon() override;
  void RemoveTrayIcon() override;
  void EnableTrayRetryTimer(bool enabled) override;
  TrayMenuItem TrackTrayMenu() override;
  void CloseWindow() override;

 private:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void ShowError(const std::string& text) override;

  void PaintBackground(HDC dc);
  void OnTrayMessage(WPARAM wParam, LPARAM lParam);
  // The list whose window this is, if any.
  std::optional<MainList> ListOf(HWND window) const;
  void OnContextMenu(HWND window, LPARAM at);
  // Enter from the dialog manager (IDOK): the focused control's action.
  void OnEnter();
  // The control that gets the focus when the window does: the one that had it last, as
  // a dialog keeps it, else the rule list.
  HWND FocusOnActivate() const;
  // Brings the page step pages on (wrapping) to the front, with the focus on its first
  // control (or the page control), as a click on its tab would.
  void TurnPage(int step);
  // Focus moved by the keyboard: the controls show it from now on.
  void MoveFocus(HWND to);

  // Reports one of the window's messages; nothing while no app listens.
  template <typename Report>
  void Tell(Report&& report) {
    if (events_) report(*events_);
  }

  VirtualListView& List(MainList list) { return lists_[static_cast<size_t>(list)]; }

  Dialogs& dialogs_;
  MainViewEvents* events_ = nullptr;
  UINT taskbarCreated_ = 0;
  int checkIntervalMs_ = 0;  // until the app sets one: the standard interval
  std::unique_ptr<WindowEventHook> windowEvents_;
  bool moveClient_ = false;

  std::shared_ptr<const Picture> background_;
  std::shared_ptr<const Picture> grid_;
  UniqueIcon bigIcon_, smallIcon_;
  UniqueMenu trayMenu_;
  ControlSet controls_;
  std::array<VirtualListView, 3> lists_;  // by MainList
  TrayIcon tray_;
  // Where the next menu opens, as the request for it said (the icon's place, a right
  // click, the selected row); the pointer when nothing said.
  std::optional<POINT> trayMenuAt_;
  std::optional<POINT> listMenuAt_;
  HWND lastFocus_ = nullptr;
  // A hidden switch's twin that takes the focus when it is shown, while Holder keeps it.
  struct FocusHeir {
    HWND To = nullptr;
    HWND Holder = nullptr;
  } focusHeir_;
};

}  // namespace quellox
