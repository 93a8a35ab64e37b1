// A main window that records what the app shows, for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimEventLoop.h"
#include "ports/MainView.h"

namespace quellox {

struct SimRuleRow {
  std::string Number, Caption, ClassName, SizeText, Public;
  friend bool operator==(const SimRuleRow&, const SimRuleRow&) = default;
};

struct SimBlockRow {
  std::string Number, Caption, ProcessName, TimeText;
  friend bool operator==(const SimBlockRow&, const SimBlockRow&) = default;
};

struct SimBalloon {
  std::string Title, Text;
  int TimeoutSeconds = 0;
};

class SimMainView : public MainView {
 public:
  // The window lives on the simulated desktop as a top-level window of class
  // TFrmQuellox owned by process ownPid.
  SimMainView(SimDesktop& desktop, SimEventLoop& loop, ProcessId ownPid);

  void SetEvents(MainViewEvents* events) override { events_ = events; }
  // Check timer ticks reported, and the longest simulated time one took (kept small: a
  // long run must not grow with its ticks).
  std::int64_t CheckTimerTicks = 0;
  std::int64_t LongestCheckTimerMs = 0;
  // Plays the user while the tray menu is open (the loop may run meanwhile); returns
  // the chosen item. None when unset.
  std::function<TrayMenuItem()> OnTrayMenu;

  // What other programs and the system do to the window. Posted messages wait in the
  // queue, so a check cycle's pump can take them; sent ones run at once.
  void PostCloseMessage();
  bool SendQueryEndSession();
  void SendEndSession(bool ending);
  void PostTaskbarCreated();
  // A second start asks the first to show itself.
  void SendShowMainMessage();
  void PostTrayEvent(TrayEvent event);
  // The user's keys, double clicks and context menus on a list, and a page brought to the
  // front; both reported at once, as the window's messages are.
  void SendListInput(MainList list, ListGesture gesture);
  void UserSelectsPage(MainPage page);
  // Plays the user while a list's menu is open: the index chosen, or -1 (also when unset).
  std::function<int(MainList, const std::vector<MenuEntry>&)> OnListMenu;
  std::vector<MenuEntry> LastListMenu;
  int ListMenusOpened = 0;
  // The shell refuses the next so many adds of the tray icon.
  int TrayAddFailures = 0;
  int TrayAddCalls = 0;
  int TrayMenusOpened = 0;
  bool TrayRetryTimerOn() const { return trayTimerId_ != 0; }

  // Inspection and scripting. The rows are what a user sees: the view asks the row
  // source for a row's texts when the core says the row was added or changed, so a
  // change the core keeps from the view shows here as a stale row.
  std::vector<SimRuleRow> RuleRows;
  std::vector<SimBlockRow> BlockRows;
  int Selected = -1;               // in lvData
  std::vector<int> BlockSelected;  // in lvBlockList
  // lvPrograms: its rows as the view last fetched them (程序, 名单, 来源) and its selection.
  std::vector<std::vector<std::string>> ProgramRows;
  int ProgramSelected = -1;
  // The list SelectRow last focused, and the row each list last scrolled into view.
  std::optional<MainList> FocusedList;
  std::map<MainList, int> ShownRow;
  std::string Clipboard;
  std::string TrayTip = "Quellox已最小化";
  int Digits[5] = {-1, -1, -1, -1, -1};  // by place, 1..4
  std::map<MainControl, bool> Visible;
  std::map<MainControl, std::string> Texts;
  MainPage Page = MainPage::tsAbout;  // as designed; creation selects the rule page
  bool Shown = false;
  bool Minimized = false;
  bool WindowEnabled = true;
  // Present from the start for tests that drive the view without the app; the app's
  // own add decides it.
  bool TrayIcon = true;
  bool WindowClosed = false;
  bool WatchingWindowEvents = false;
  int CheckIntervalMs = 360;
  std::vector<SimBalloon> Balloons;
  std::string CounterText() const;  // the four digits, thousands first

  WindowHandle Handle() override { return handle_; }
  void SetRowSource(MainList list, const RowSource* source) override;
  void SetRowCount(MainList list, int count) override;
  void RowChanged(MainList list, int row) override;
  void RowDeleted(MainList list, int row) override;
  int SelectedRuleRow() override { return Selected; }
  std::vector<int> SelectedRows(MainList list) override;
  void SelectRow(MainList list, int row) override;
  void ShowRow(MainList list, int row) override { ShownRow[list] = row; }
  int TrackListMenu(MainList list, const std::vector<MenuEntry>& entries) override;
  bool SetClipboardText(const std::string& text) override;
  void SetTrayTip(const std::string& text) override { TrayTip = text; }
  void SetCounterDigit(int place, int digit) override;
  void SetControlVisible(MainControl control, bool visible) override { Visible[control] = visible; }
  void SetControlText(MainControl control, const std::string& text) override { Texts[control] = text; }
  std::string ControlText(MainControl control) override;
  // While set, reading an edit fails with this text, as a view whose system call threw.
  std::optional<std::string> ControlTextError;
  void SelectPage(MainPage page) override { Page = page; }
  void EnableCheckTimer(bool enabled) override;
  bool IsCheckTimerEnabled() const { return timerId_ != 0; }
  void SetCheckInterval(int milliseconds) override { CheckIntervalMs = milliseconds; }
  void StartEarlyCheckTimer(int delayMs) override;
  void StopEarlyCheckTimer() override;
  bool IsEarlyCheckTimerArmed() const { return earlyTimerId_ != 0; }
  void WatchWindowEvents(bool on) override { WatchingWindowEvents = on; }
  // The system reports a window event: delivered to OnWindowEvent a moment later, as the
  // hook's callbacks arrive through the message loop, and only while the view watches.
  void ReportWindowEvent(int afterMs = 0, WindowHandle window = 0);
  // The system reports that a window moved or changed its size, in the same way.
  void ReportWindowMoved(int afterMs, WindowHandle window);
  void ShowMain() override;
  void MinimizeToTray() override;
  bool IsShown() override { return Shown; }
  void SetWindowEnabled(bool enabled) override { WindowEnabled = enabled; }
  void ShowTrayBalloon(const std::string& title, const std::string& text, int timeoutSeconds) override;
  bool AddTrayIcon() override;
  void RemoveTrayIcon() override { TrayIcon = false; }
  void EnableTrayRetryTimer(bool enabled) override;
  TrayMenuItem TrackTrayMenu() override;
  void CloseWindow() override;

  // A cell as the list would draw it now, for the columns the rows above leave out.
  std::string Cell(MainList list, int row, int column) const;
  // A rule list cell as the list last drew it: what a user sees until the core reports the
  // row changed (the rows above leave out the state and count columns).
  std::string DrawnCell(MainList list, int row, int column) const;

 private:
  SimDesktop& desktop_;
  SimEventLoop& loop_;
  void FetchRow(MainList list, int row);
  // Every column of every rule list row, as last fetched.
  std::vector<std::vector<std::string>> drawn_;

  WindowHandle handle_ = 0;
  int timerId_ = 0;
  int trayTimerId_ = 0;
  int earlyTimerId_ = 0;
  const RowSource* ruleSource_ = nullptr;
  const RowSource* blockSource_ = nullptr;
  const RowSource* programSource_ = nullptr;
  MainViewEvents* events_ = nullptr;
};

}  // namespace quellox
