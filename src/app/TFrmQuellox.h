// The main window's logic: all run-time state of the program and every handler of
// the main window. The platform's view shows it and forwards events and command ids here.
// The handlers are kept in files by job: start, end, tray, switches and rule commands in
// TFrmQuellox.cpp; the command table in MainCommands.cpp; the lists' keys and menus in
// ListMenus.cpp; undoing a wrong block and switching rules off in ChoiceCommands.cpp; the
// programs page in ProgramsPage.cpp.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandGate.h"
#include "app/ExitSequence.h"
#include "app/RuleStore.h"
#include "app/Settings.h"
#include "app/TrayPresence.h"
#include "app/UserChoices.h"
#include "ports/EditorView.h"
#include "ports/MainView.h"
#include "ports/Platform.h"
#include "system/ErrorReport.h"

namespace quellox {

class BlockingEngine;
class BlockLog;
class CheckCycle;
struct ProgramChoices;
class TFrmNewItem;
class ProgramRows;
class TRegSoftInfo;
class WindowFacts;

class TFrmQuellox final : public MainViewEvents {
 public:
  // Builds the app whole, with its engine and the rule editor's logic, before any window
  // exists: the views report to it from their first message on. The views only keep the
  // app; they draw nothing for it until their windows are made.
  TFrmQuellox(Platform& platform, MainView& view, EditorView& editorView);
  ~TFrmQuellox() override;
  TFrmQuellox(const TFrmQuellox&) = delete;
  TFrmQuellox& operator=(const TFrmQuellox&) = delete;

  // What the main window reports, each at the boundary where an error that escapes a
  // handler is logged and shown once (see ErrorReport); they run the handlers below.
  void CheckTimer() override;
  void EarlyCheckTimer() override;
  void TrayRetryTimer() override;
  void WindowEvent(WindowHandle window) override;
  void WindowMoved(WindowHandle window) override;
  void ShowMainMessage() override;
  void Shown() override;
  void Hidden() override;
  void CloseCommand() override;
  void CloseMessage() override;
  bool QueryEndSession() override;
  void EndSession(bool ending) override;
  void Destroyed() override;
  void TaskbarCreated() override;
  void Tray(TrayEvent event) override;
  void ListInput(MainList list, ListGesture gesture) override;
  void PageShown(MainPage page) override;
  // Runs the command's handler as its row in the command table says (MainCommands.cpp).
  void Command(MainCommand command) override;
  void ErrorEscaped(const std::string& what) override;
  // Errors that escaped a handler of either window.
  ErrorReport& Errors() { return errors_; }

  // The rule editor's logic; New and Modify show it.
  TFrmNewItem& Editor() { return *editor_; }

  // Creation, show and close of the main window.
  void FormCreate();
  void FormShow();
  void FormHide();
  void FormClose();
  // Whether the window is shown when the message loop starts (first start only).
  bool ShowOnStart() const { return showOnStart_; }

  // Window procedure.
  void OnCloseSystemCommand();     // SC_CLOSE: hide to the tray, balloon once
  void OnShowMainMessage();        // UM_SHOWMAIN
  void OnCloseMessage();           // WM_CLOSE from another program (taskkill, a logoff)
  bool OnQueryEndSession();        // WM_QUERYENDSESSION: true lets the session end
  void OnEndSession(bool ending);  // WM_ENDSESSION
  void OnTaskbarCreated();         // the shell's notification area was (re)made
  void OnTrayRetryTimer();
  void OnTrayEvent(TrayEvent event);

  // Every way of ending comes here: "退出", WM_CLOSE from outside, the end of the
  // session. The program ends once no check cycle, command or creation step is
  // running, after the rule changes the user confirmed are written.
  void RequestExit();
  // An online command that waits on the user or the network stops once this is true.
  bool ExitRequested() const { return Ending(); }

  // The tray icon's click, and the window shown from the tray.
  void rztrycn1LButtonDown();
  void ShowMainWindow();
  void ShowTrayBalloonOnce();
  bool TrayIconPresent() const { return tray_.Present(); }

  // Check timer, and the earlier cycles that other programs' window events ask for.
  void tmrCheckTimer();
  void OnWindowEvent(WindowHandle window);
  void tmrEarlyCheckTimer();

  // The lists' keys, double clicks and context menus (the tables are in ListMenus.cpp),
  // and the block list's page coming to the front.
  void OnListInput(MainList list, ListGesture gesture);
  void OnPageShown(MainPage page);

  // Writes the user's rules now, or leaves them to the exit when one runs; false (after a
  // box) when they were not written.
  bool SavePrivateRules();

  // The rule list row of the rule that made a block list row's block; -1 when none is there.
  int RuleRowOfRecord(int row) const;

  // The user's protected and trusted programs and switched-off rules: read at creation,
  // written at every change; a running cycle keeps the choices it started with.
  const ProgramChoices& Choices() const { return choices_.Get(); }
  // A refused write is told to the user.
  void ChangeChoices(const std::function<void(ProgramChoices&)>& change);

  // The right column's switches, shown as their "on" or their "off" button.
  enum class Switch { AutoStart, Blocking };
  bool SwitchOn(Switch which) const { return switches_[static_cast<std::size_t>(which)]; }
  // The program's own settings, as loaded at creation and changed since; a change is
  // written at once.
  const Settings& CurrentSettings() const { return settings_; }

  // State, for the views and the tests.
  RuleStore& Store() { return store_; }
  const RuleList& Rules() const { return store_.Rules(); }
  int PublicDbDate() const { return store_.PublicDbDate(); }
  WindowFacts& Facts();
  BlockLog& Log();
  const CheckCycle& Cycle() const;
  MainView& View() { return view_; }
  bool Closed() const { return life_.Closed(); }

 private:
  RuleStore::LoadOutcome LoadRuleFile(const std::string& fileName, bool isPublic, std::string* firstLine);
  // The closing actions of a check cycle and every modal box pump messages, so a
  // user command can arrive in the middle of a cycle or of another command. Such a
  // command is queued and runs once nothing is in progress.
  bool Busy() const;
  bool CycleRunning() const;
  // Whether 自动拦截 is on and the program runs: the check timer runs exactly then.
  bool BlockingOn() const;
  void SetBlocking(bool on);
  void ShowSwitch(Switch which, bool on);
  void ChangeSettings(const std::function<void(Settings&)>& change);
  void RunCheckCycle(bool byEvent);
  // Whether a command waits for the gate: one that opens a box, a menu or the editor, or
  // changes rules or choices, is queued while something else runs; while it runs, an exit
  // or another such command waits for it; what was queued meanwhile runs after it.
  enum class CommandWait { Never, ForTheGate };
  struct CommandRow {
    MainCommand Command;
    const char* Name;  // the handler's, for the error report
    void (TFrmQuellox::*Handler)();
    CommandWait Wait;
  };
  static const CommandRow& RowOf(MainCommand command);
  void RunDeferredCommands();

  // The commands' handlers.
  // Title bar and tray menu.
  void imgbtnCloseClick();
  void ImgBtn1Click();
  void mniN1Click();
  void mniN3Click();
  // Rule commands.
  void btnNewItemClick();
  void btnDeleteItemClick();
  void btnModifyItemClick();
  void btnRuleOnOffClick();  // the selected rule: switched off when on, on when off
  // The lists' menus, from their tables (ListMenus.cpp); "复制": the block list's selected
  // records as tab-separated text.
  void lvDataContextPopup();
  void lvBlockListContextPopup();
  void lvProgramsContextPopup();
  void CopyBlockRows();
  // For the block list's selected rows, from its menu: their programs are never blocked
  // again; the rules that blocked them are switched off; the rule list shows the rule of
  // the first of them.
  void TrustProgramsOfSelectedRecords();
  void SwitchOffRulesOfSelectedRecords();
  void ShowRuleOfSelectedRecord();
  // The programs page (ProgramsPage.cpp): the program named in its edit joins the
  // protected or the trusted programs; the selected one leaves its list, after a question.
  void btnAddProtectedClick();
  void btnAddTrustedClick();
  void btnRemoveProgramClick();
  // Online commands, sharing and links.
  void btnProtectClick();
  void lblCheckUpdateClick();
  void TextImageButton4Click();
  void TextImageButton2Click();
  void TextImageButton1Click();
  void lblwebsiteClick();
  void bsSkinLinkLabel2Click();
  void lblLinkClick();
  // Switches.
  void btnStartOnClick();
  void btnStartOffClick();
  void btnAutoBlockOnClick();
  void btnAutoBlockOffClick();

  // What a command can do for the rows selected in its list (read once as its menu
  // opens): greyed when it would change nothing, and whether its item shows its other text.
  struct CommandState {
    bool Enabled = true;
    bool OtherText = false;
  };
  CommandState Availability(MainCommand command, const std::vector<int>& rows) const;
  // The selected row when it holds one of the user's rules, else -1; a public rule's row
  // tells the user that only their own rules change.
  int SelectedOwnRule();
  void CreateSteps();
  // What start-up could not do but went on without, told in one box once blocking is on.
  void TellStartNotices();
  // The data folder for this copy alone; nullptr when another copy keeps it.
  std::unique_ptr<FileLock> LockDataFolder();
  void FinishExit();
  // Writes the user's rules if a confirmed change is not on disk yet; false when one is
  // still not.
  bool WritePendingRules(bool tellFailure);
  bool WritePrivateRules(bool tellFailure);
  // Takes a rule the editor returned, and writes it.
  void StoreEdited(const EditedRule& edited);
  void OpenTrayMenu();
  enum class RecordChoice { TrustProgram, SwitchOffRule };
  void ChooseForSelectedRecords(RecordChoice choice);
  // A deleted or edited rule of the user's: its switch and its count follow it.
  void ForgetDeletedRule(const TRuleInfo& rule);
  void CarryEditedRule(const TRuleInfo& before, const TRuleInfo& after);
  void AddProgram(bool trusted);
  // Shows list's menu from its table and runs the chosen item's command.
  void RunListMenu(MainList list);

  Platform& platform_;
  MainView& view_;
  EditorView& editorView_;

  bool showOnStart_ = false;
  // The app's life, in order, and where each way of ending leaves it.
  ExitSequence life_;
  bool Ending() const { return life_.Ending(); }
  bool trayMenuWanted_ = false;  // asked for during a check cycle; opens after it
  std::vector<std::string> startNotices_;
  // The user knows the block log cannot be written now; told again only after a record
  // reached the file.
  bool recordFailureSaid_ = false;
  bool dataFolderWritable_ = true;  // neither folder could be written at start: said once
  // Creation, a command, the tray menu or the exit's last write: an exit or another
  // command waits while one runs.
  CommandGate gate_{[this] { return CycleRunning(); }};

  ErrorReport errors_;
  RuleStore store_;
  TrayPresence tray_{view_};
  std::unique_ptr<FileLock> folderLock_;
  std::unique_ptr<TRegSoftInfo> settingsStore_;
  Settings settings_ = DefaultSettings();
  // Whether each switch is on, as the user sees it.
  std::array<bool, 2> switches_{};
  // Before the engine and the editor, which keep a reference to it.
  UserChoices choices_{view_};
  std::unique_ptr<BlockingEngine> engine_;
  std::unique_ptr<TFrmNewItem> editor_;
};

}  // namespace quellox
