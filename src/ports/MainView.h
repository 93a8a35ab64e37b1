// What the main window (TFrmQuellox) shows; the app drives it, the view only displays.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ports/Types.h"

namespace quellox {

// The main window's class: a second start finds the first copy's window by it.
inline constexpr const char* kMainWindowClass = "TFrmQuellox";

// The check timer's standard interval; the settings can only make it longer.
inline constexpr int kCheckIntervalMs = 360;

// Controls whose visibility or text the app changes.
enum class MainControl {
  ImgBtn1,  // minimize picture button
  btnStartOn,
  btnStartOff,
  btnAutoBlockOn,
  btnAutoBlockOff,
  lblSoftVersion,
  lblAboutSoftVer,
  lblAboutSoftUpdate,
  lblAboutLibUpdate,
  lblLink,
  edtProgram,  // the programs page's name of a program to add
};

// In the order of their tabs.
enum class MainPage { tsMain, tsHistory, tsPrograms, tsTellAd, tsAbout };

// What the user did at the tray icon rztrycn1. The shell reports the old mouse messages,
// and, once it speaks the newer protocol, also a selection by mouse (Select) or keyboard
// (KeySelect) and a request for the menu (ContextMenu: right click, Shift+F10, menu key);
// it then sends no RightButtonUp of its own for a menu.
enum class TrayEvent { LeftButtonDown, LeftDoubleClick, RightButtonUp, Select, KeySelect, ContextMenu };

// The items of the tray menu pm1; None when the menu closed without a choice.
enum class TrayMenuItem { None, mniN1, mniN3 };

// What a control, a list's key or menu, or the tray menu asks the app to do; each keeps
// the name of the handler it runs. A new command goes last, and kMainCommandCount with it.
enum class MainCommand {
  // Title bar and tray menu.
  ImgBtn1Click,
  imgbtnCloseClick,
  mniN1Click,
  mniN3Click,
  // The rule list.
  btnNewItemClick,
  btnDeleteItemClick,
  btnModifyItemClick,
  btnRuleOnOffClick,
  lvDataContextPopup,
  // The block list.
  CopyBlockRows,
  TrustProgramsOfSelectedRecords,
  SwitchOffRulesOfSelectedRecords,
  ShowRuleOfSelectedRecord,
  lvBlockListContextPopup,
  // The programs page.
  btnAddProtectedClick,
  btnAddTrustedClick,
  btnRemoveProgramClick,
  lvProgramsContextPopup,
  // Online commands, sharing and links.
  btnProtectClick,
  lblCheckUpdateClick,
  TextImageButton4Click,
  TextImageButton2Click,
  TextImageButton1Click,
  lblwebsiteClick,
  bsSkinLinkLabel2Click,
  lblLinkClick,
  // Switches.
  btnStartOnClick,
  btnStartOffClick,
  btnAutoBlockOnClick,
  btnAutoBlockOffClick,
};
inline constexpr std::size_t kMainCommandCount = static_cast<std::size_t>(MainCommand::btnAutoBlockOffClick) + 1;

// The rule list (one row a rule), the block list (one row a record) and the programs
// page's list (one row a protected or trusted program).
enum class MainList { lvData, lvBlockList, lvPrograms };

// What the user asked of a list besides selecting and scrolling: a key, a double click on
// a row, or its context menu (right click, Shift+F10, the menu key).
enum class ListGesture { DeleteKey, EnterKey, InsertKey, CopyKey, DoubleClick, ContextMenu };

// One item of a list's context menu as the view shows it; an empty text is a separator.
struct MenuEntry {
  std::string Text;
  bool Enabled = true;
  bool Default = false;  // drawn bold: what Enter or a double click does
};

// lvData's columns, as the core describes them: the rule's number, the fields that have a
// column, whether it is public, its switch and its count.
struct RuleListColumn {
  std::string_view Title;
  int Width;
};
std::vector<RuleListColumn> RuleListColumns();

// Rows that the core owns, as a list shows them.
class RowSource {
 public:
  virtual ~RowSource() = default;
  // Appends the text of one cell to out, in the list's columns (the rule and block lists
  // start with the row's number). A row or column that does not exist has the empty text.
  virtual void CellText(int row, int column, std::string& out) const = 0;
};

// What the main window reports: its commands, its timers, the messages of its life and
// the tray icon's callbacks. The app implements it; whatever a report raises stays inside
// the app.
class MainViewEvents {
 public:
  virtual ~MainViewEvents() = default;
  // A control was clicked (or a list's selection asked for its command).
  virtual void Command(MainCommand command) = 0;
  // An error escaped the window's own code: logged, and shown unless a box is open.
  virtual void ErrorEscaped(const std::string& what) = 0;
  virtual void CheckTimer() = 0;
  virtual void EarlyCheckTimer() = 0;
  virtual void TrayRetryTimer() = 0;
  // Another program's top-level window was created, shown or renamed.
  virtual void WindowEvent(WindowHandle window) = 0;
  // Another program's top-level window moved or changed its size.
  virtual void WindowMoved(WindowHandle window) = 0;
  virtual void ShowMainMessage() = 0;  // UM_SHOWMAIN, from a second start
  virtual void Shown() = 0;            // WM_SHOWWINDOW, shown
  virtual void Hidden() = 0;           // WM_SHOWWINDOW, hidden (to the tray)
  virtual void CloseCommand() = 0;     // SC_CLOSE: the title bar's close
  virtual void CloseMessage() = 0;     // WM_CLOSE: only other programs send it
  virtual bool QueryEndSession() = 0;  // true lets the session end
  virtual void EndSession(bool ending) = 0;
  virtual void Destroyed() = 0;       // WM_DESTROY
  virtual void TaskbarCreated() = 0;  // the shell's notification area was (re)made
  virtual void Tray(TrayEvent event) = 0;
  virtual void ListInput(MainList list, ListGesture gesture) = 0;
  // The user brought a page to the front (a tab, Ctrl+Tab, Ctrl+PgDn...).
  virtual void PageShown(MainPage page) = 0;
};

class MainView {
 public:
  virtual ~MainView() = default;

  // Where the window's reports go from its first message on; nullptr stops them.
  virtual void SetEvents(MainViewEvents* events) = 0;

  virtual WindowHandle Handle() = 0;

  // The two lists show rows that the core keeps: the view holds only a row count and asks
  // the list's source for the texts of the rows it draws or is asked for. A source stays
  // bound until it unbinds itself (nullptr) before it goes away.
  virtual void SetRowSource(MainList list, const RowSource* source) = 0;
  // The list now has count rows: rows were added at the end, or removed from the end.
  // The rows below both the old and the new count are unchanged.
  virtual void SetRowCount(MainList list, int count) = 0;
  // The texts of row changed.
  virtual void RowChanged(MainList list, int row) = 0;
  // Row was removed; the rows after it, and a selection among them, move up by one.
  virtual void RowDeleted(MainList list, int row) = 0;
  // The selected row of lvData, -1 when none.
  virtual int SelectedRuleRow() = 0;
  // The selected rows of list, in order (the block list lets the user select several).
  virtual std::vector<int> SelectedRows(MainList list) = 0;
  // Selects row alone, scrolls it into view and gives list the keyboard focus.
  virtual void SelectRow(MainList list, int row) = 0;
  // Scrolls list so that row shows; the selection stays.
  virtual void ShowRow(MainList list, int row) = 0;
  // Opens list's context menu where the user asked for it (at the pointer, or at the
  // selected row when asked from the keyboard) and returns when it closes: the index of
  // the chosen entry, or -1.
  virtual int TrackListMenu(MainList list, const std::vector<MenuEntry>& entries) = 0;
  // Puts text on the clipboard; false when the clipboard could not be had.
  virtual bool SetClipboardText(const std::string& text) = 0;

  // Counter digit pictures: place 1 = ones (imgNum1) .. 4 = thousands (imgNum4);
  // shows the PNG resource "num<digit>". Any other place or digit throws std::out_of_range.
  virtual void SetCounterDigit(int place, int digit) = 0;

  virtual void SetControlVisible(MainControl control, bool visible) = 0;
  virtual void SetControlText(MainControl control, const std::string& text) = 0;
  // What an edit holds now, as the user left it.
  virtual std::string ControlText(MainControl control) = 0;
  virtual void SelectPage(MainPage page) = 0;

  virtual void EnableCheckTimer(bool enabled) = 0;
  // Takes effect from the next EnableCheckTimer(true).
  virtual void SetCheckInterval(int milliseconds) = 0;

  // The early-check timer: fires once, delayMs after it was started; starting it again re-arms it.
  virtual void StartEarlyCheckTimer(int delayMs) = 0;
  virtual void StopEarlyCheckTimer() = 0;
  // While on, the view reports that another program's top-level window was created,
  // shown or renamed; nothing more, the app decides what it means.
  virtual void WatchWindowEvents(bool on) = 0;

  // Restores (not minimized), brings to the foreground and shows the window.
  virtual void ShowMain() = 0;
  // Minimizes the window; the tray then hides it.
  virtual void MinimizeToTray() = 0;
  virtual bool IsShown() = 0;
  // Enables or disables input to the whole window.
  virtual void SetWindowEnabled(bool enabled) = 0;

  virtual void ShowTrayBalloon(const std::string& title, const std::string& text, int timeoutSeconds) = 0;
  // Puts the icon into the notification area; false when the shell did not take it
  // (at logon the notification area may not exist yet).
  virtual bool AddTrayIcon() = 0;
  virtual void RemoveTrayIcon() = 0;
  // The icon's tooltip, now and after any later add.
  virtual void SetTrayTip(const std::string& text) = 0;
  // A short repeating timer whose ticks are reported as TrayRetryTimer.
  virtual void EnableTrayRetryTimer(bool enabled) = 0;
  // Opens the tray menu where the user asked for it (at the icon when the shell said
  // where, else at the pointer) and returns when it closes.
  virtual TrayMenuItem TrackTrayMenu() = 0;

  // Closes the main window through its ordinary close path; the message loop then ends.
  virtual void CloseWindow() = 0;
};

}  // namespace quellox
