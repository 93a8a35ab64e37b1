#include "app/TFrmQuellox.h"

#include <algorithm>
#include <set>

#include "app/BlockingEngine.h"
#include "app/ListMenus.h"
#include "app/OwnCaptions.h"
#include "app/ProgramList.h"
#include "app/TFrmNewItem.h"
#include "blocklog/BlockLog.h"
#include "engine/CheckCycle.h"
#include "engine/RulePolicy.h"
#include "engine/Snapshot.h"
#include "engine/WindowFacts.h"
#include "online/OnlineCommands.h"
#include "rules/DatabaseDate.h"
#include "rules/RuleFile.h"
#include "system/AutoStart.h"
#include "system/DataFolder.h"
#include "system/DiagnosticLog.h"
#include "system/NewCopy.h"
#include "system/ProgramDir.h"
#include "system/TRegSoftInfo.h"
#include "system/TodayStamp.h"
#include "system/Version.h"

namespace quellox {

namespace {

constexpr const char* kAutoStartValue = "QUELLOX";
// The buttons that show a switch: its "on" picture while it is on, else its "off" one.
struct SwitchButtons {
  MainControl On;
  MainControl Off;
};
constexpr SwitchButtons kSwitchButtons[] = {
    {MainControl::btnStartOn, MainControl::btnStartOff},          // Switch::AutoStart
    {MainControl::btnAutoBlockOn, MainControl::btnAutoBlockOff},  // Switch::Blocking
};

// Held by the copy that works on the data folder, gone with it.
constexpr const char* kDataFolderLockFile = "Quellox.lock";
constexpr int kFolderLockWaitMs = 5000;
constexpr int kFolderLockRetryMs = 100;

constexpr const char* kMsgPublicMissing = "找不到公共弹窗数据库文件:PublicData.txt";
constexpr const char* kMsgLookedIn = "查找的文件夹: ";
constexpr const char* kMsgBadRuleData = "数据异常! 请重新更新软件!";
constexpr const char* kMsgFirstRun = "软件运行后将会自动最小化到 系统托盘 区域!";
// Windows 11 puts a new program's tray icon in the overflow, where a user never looks.
constexpr const char* kMsgFindTrayIcon =
    "找不到图标时，请点任务栏右端的“^”(显示隐藏的图标)：Windows 11 "
    "会把新程序的图标放在那里，把它拖到任务栏上即可一直显示。";
constexpr const char* kMsgPublicReadOnly = "公共库不允许修改！只有自行添加的才能修改。";
constexpr const char* kMsgNoDataFolder = "以下文件夹都无法写入:\r\n";
constexpr const char* kMsgNothingKept = "拦截照常进行, 但拦截记录和规则的修改都无法保存。";
constexpr const char* kMsgFolderInUse = "另一个 Quellox 正在使用数据文件夹:\r\n";
constexpr const char* kMsgCannotOpen = "无法读取文件(可能正被其他程序占用): ";
constexpr const char* kMsgRulesLater = "拦截照常进行; 请稍后重新启动软件, 以载入其中的规则。";
constexpr const char* kMsgLogLater = "拦截照常进行; 以前的拦截记录将在文件可用时读回, 新的记录随后写入。";
// The tray icon's tooltip says where the window is.
constexpr const char* kTipShown = "Quellox";
constexpr const char* kTipInTray = "Quellox已最小化";

}  // namespace

TFrmQuellox::TFrmQuellox(Platform& platform, MainView& view, EditorView& editorView)
    : platform_(platform),
      view_(view),
      editorView_(editorView),
      errors_(platform.dialogs),
      store_(platform.files, view),
      engine_(std::make_unique<BlockingEngine>(platform, view, store_.Rules(), choices_)),
      editor_(std::make_unique<TFrmNewItem>(
          platform, editorView, view, engine_->Facts(), [this] { return Ending(); }, choices_)) {
  view_.SetEvents(this);
  store_.SetMarks(&engine_->Marks());
  editor_->FormCreate();
}

TFrmQuellox::~TFrmQuellox() {
  store_.SetMarks(nullptr);
  view_.SetEvents(nullptr);
}

void TFrmQuellox::CheckTimer() {
  errors_.Guard("tmrCheckTimer", [this] { tmrCheckTimer(); });
}
void TFrmQuellox::EarlyCheckTimer() {
  errors_.Guard("tmrEarlyCheckTimer", [this] { tmrEarlyCheckTimer(); });
}
void TFrmQuellox::TrayRetryTimer() {
  errors_.Guard("OnTrayRetryTimer", [this] { OnTrayRetryTimer(); });
}
void TFrmQuellox::WindowEvent(WindowHandle window) {
  errors_.Guard("OnWindowEvent", [this, window] { OnWindowEvent(window); });
}

void TFrmQuellox::WindowMoved(WindowHandle window) {
  errors_.Guard("OnWindowMoved", [this, window] {
    if (BlockingOn() && engine_->WindowMoved(window)) RunCheckCycle(true);
  });
}
void TFrmQuellox::ShowMainMessage() {
  errors_.Guard("OnShowMainMessage", [this] { OnShowMainMessage(); });
}
void TFrmQuellox::Shown() {
  errors_.Guard("FormShow", [this] { FormShow(); });
}
void TFrmQuellox::Hidden() {
  errors_.Guard("FormHide", [this] { FormHide(); });
}
void TFrmQuellox::ListInput(MainList list, ListGesture gesture) {
  errors_.Guard("OnListInput", [this, list, gesture] { OnListInput(list, gesture); });
}
void TFrmQuellox::PageShown(MainPage page) {
  errors_.Guard("OnPageShown", [this, page] { OnPageShown(page); });
}
void TFrmQuellox::CloseCommand() {
  errors_.Guard("OnCloseSystemCommand", [this] { OnCloseSystemCommand(); });
}
void TFrmQuellox::CloseMessage() {
  errors_.Guard("OnCloseMessage", [this] { OnCloseMessage(); });
}
bool TFrmQuellox::QueryEndSession() {
  bool mayEnd = true;
  errors_.Guard("OnQueryEndSession", [this, &mayEnd] { mayEnd = OnQueryEndSession(); });
  return mayEnd;
}
void TFrmQuellox::EndSession(bool ending) {
  errors_.Guard("OnEndSession", [this, ending] { OnEndSession(ending); });
}
void TFrmQuellox::Destroyed() {
  errors_.Guard("FormClose", [this] { FormClose(); });
}
void TFrmQuellox::TaskbarCreated() {
  errors_.Guard("OnTaskbarCreated", [this] { OnTaskbarCreated(); });
}
void TFrmQuellox::Tray(TrayEvent event) {
  errors_.Guard("OnTrayEvent", [this, event] { OnTrayEvent(event); });
}

WindowFacts& TFrmQuellox::Facts() { return engine_->Facts(); }
BlockLog& TFrmQuellox::Log() { return engine_->Log(); }
const CheckCycle& TFrmQuellox::Cycle() const { return engine_->Cycle(); }

void TFrmQuellox::FormCreate() {
  life_.Advance(ExitSequence::Phase::Creating);
  {
    // An exit asked for while a start-up box is open waits until creation is over:
    // ending in the middle would free what the next step uses.
    const CommandGate::Step creating(gate_);
    CreateSteps();
  }
  life_.Advance(ExitSequence::Phase::Running);
  if (Ending()) {
    showOnStart_ = false;
    SetBlocking(false);
    FinishExit();
  }
}

void TFrmQuellox::CreateSteps() {
  // Every file below is named relative to the data folder.
  const std::string programDir = GetProgramDir(platform_.shell.ExecutablePath());
  const std::vector<std::string> userFiles{kPrivateDataFile, kBlockLogFile, BlockRulesFileFor(kBlockLogFile)};
  const DataFolder data = ChooseDataFolder(platform_.files, platform_.shell, programDir, userFiles);
  platform_.shell.SetCurrentDirectory(data.Dir);
  // Asked of the folder we are in: that is where every file below is written.
  const bool writable = platform_.files.CanCreateFilesIn("");
  if (writable) folderLock_ = LockDataFolder();
  if (folderLock_ && data.Dir != programDir) {
    SeedPublicDatabase(platform_.files, programDir + "\\" + kPublicDataFile, kPublicDataFile);
    SeedUserFiles(platform_.files, programDir, data.Dir, userFiles);
  }
  dataFolderWritable_ = folderLock_ != nullptr;
  if (writable && !folderLock_) {
    // Two users on one portable folder: the log would be replaced from two memories and
    // the rules be the last writer's. The second copy blocks but keeps its hands off.
    startNotices_.push_back(kMsgFolderInUse + data.Dir + "\r\n" + kMsgNothingKept);
    recordFailureSaid_ = true;
    store_.SetReadOnly();
    engine_->Log().SetReadOnly();
  }
  if (!writable) {
    // Every block would fail to be written: said here, once, and not again for each one.
    std::string folders = kMsgNoDataFolder + programDir + "\r\n";
    if (const std::string local = platform_.shell.LocalAppDataDir(); !local.empty()) {
      folders += local + "\\" + kDataFolderName + "\r\n";
    }
    startNotices_.push_back(folders + kMsgNothingKept);
    recordFailureSaid_ = true;
  }
  view_.SetControlText(MainControl::lblSoftVersion, kSoftVersion);
  settingsStore_ = std::make_unique<TRegSoftInfo>(platform_.registry, RegRoot::CurrentUser, kSettingsKey);
  settings_ = LoadSettings(*settingsStore_);
  choices_.Load(*settingsStore_);
  view_.SelectPage(MainPage::tsMain);
  view_.SetControlText(MainControl::lblAboutSoftVer, AboutVersionText());
  view_.SetControlText(MainControl::lblAboutSoftUpdate, AboutDateText(kBuildDate));
  tray_.Want();
  if (const auto notice = LowRightsNotice(platform_.shell.OwnIntegrityLevel())) {
    view_.ShowTrayBalloon("权限不足", *notice, 10);
  }

  QuoteAutoStart(platform_.registry, kAutoStartValue);
  ShowSwitch(Switch::AutoStart, IsAutoStartOn(platform_.registry, kAutoStartValue, platform_.shell.ExecutablePath()));
  if (!platform_.files.Exists(kPublicDataFile)) {
    // Started from inside a zip viewer or with the file left behind: where to put it.
    platform_.dialogs.Message(DialogOwner::Main, std::string(kMsgPublicMissing) + "\r\n" + kMsgLookedIn + programDir);
    platform_.loop.PostQuit(0);
    return;
  }

  std::string header;
  const RuleStore::LoadOutcome publicOutcome = LoadRuleFile(kPublicDataFile, true, &header);
  if (publicOutcome == RuleStore::LoadOutcome::Loaded || publicOutcome == RuleStore::LoadOutcome::Malformed) {
    // Read as the server and the download check read it, so the date sent is the date served.
    if (const std::optional<std::int32_t> date = DatabaseDateOf(header)) {
      store_.SetPublicDbDate(*date);
      view_.SetControlText(MainControl::lblAboutLibUpdate, AboutDateText(header));
    } else {
      // The date stays 0, so the next database check offers the server's database. The
      // user's rules and blocking must not depend on the database's header.
      platform_.dialogs.Error("'" + header + "' is not a valid integer value");
    }
  }
  if (Ending()) return;
  LoadRuleFile(kPrivateDataFile, false, nullptr);
  if (Ending()) return;

  std::string logError;
  if (!engine_->Log().LoadBlockLog(&logError)) {
    // Blocking must not wait for the file: its lines are read back before the first
    // record is written, and until then a failed write has been said already.
    startNotices_.push_back(logError + "\r\n" + kMsgLogLater);
    recordFailureSaid_ = true;
  }

  if (settings_.FirstTimeRun) {
    btnStartOffClick();
    ChangeSettings([](Settings& settings) { settings.FirstTimeRun = false; });
    platform_.dialogs.Message(DialogOwner::Main, std::string(kMsgFirstRun) + "\r\n\r\n" + kMsgFindTrayIcon);
    if (Ending()) return;
    showOnStart_ = true;
  }
  if (settings_.DiagnosticLog) SetDiagnosticFile(&platform_.files, kDiagnosticLogFile);
  view_.SetCheckInterval(std::max(settings_.CheckIntervalMs, kCheckIntervalMs));
  ShowSwitch(Switch::Blocking, true);
  SetBlocking(true);
  if (settings_.WindowEvents) view_.WatchWindowEvents(true);
  TellStartNotices();
}

std::unique_ptr<FileLock> TFrmQuellox::LockDataFolder() {
  // A restart's old copy lets go of the folder once this copy holds the instance mutex.
  const std::int64_t giveUp = platform_.loop.TickMs() + kFolderLockWaitMs;
  for (;;) {
    if (std::unique_ptr<FileLock> lock = platform_.files.LockFile(kDataFolderLockFile)) return lock;
    if (platform_.loop.TickMs() >= giveUp) return nullptr;
    platform_.loop.Sleep(kFolderLockRetryMs);
  }
}

void TFrmQuellox::TellStartNotices() {
  if (startNotices_.empty()) return;
  std::string text;
  for (const std::string& notice : startNotices_) {
    if (!text.empty()) text += "\r\n\r\n";
    text += notice;
  }
  startNotices_.clear();
  LogDiagnostic("FormCreate", text);
  platform_.dialogs.Message(DialogOwner::Main, text);
}

RuleStore::LoadOutcome TFrmQuellox::LoadRuleFile(const std::string& fileName, bool isPublic, std::string* firstLine) {
  const RuleStore::LoadOutcome outcome = store_.Load(fileName, isPublic, firstLine);
  if (outcome == RuleStore::LoadOutcome::Malformed || outcome == RuleStore::LoadOutcome::Unreadable) {
    platform_.dialogs.Message(DialogOwner::Main, kMsgBadRuleData);
    platform_.loop.PostQuit(0);
  } else if (outcome == RuleStore::LoadOutcome::NotOpened) {
    // Held by another program is no damage: the program runs without those rules this
    // time, and the user's file is not written over.
    startNotices_.push_back(std::string(kMsgCannotOpen) + fileName + "\r\n" + kMsgRulesLater);
  }
  return outcome;
}

void TFrmQuellox::FormShow() {
  view_.SetControlVisible(MainControl::ImgBtn1, true);
  view_.SetTrayTip(kTipShown);
}

void TFrmQuellox::FormHide() { view_.SetTrayTip(kTipInTray); }

void TFrmQuellox::FormClose() {
  if (!life_.Close()) return;
  tray_.GiveUp();
  engine_->Stop();
  store_.Close();
  choices_.Unbind();
  settingsStore_.reset();
  folderLock_.reset();
}

void TFrmQuellox::OnCloseSystemCommand() {
  view_.MinimizeToTray();
  ShowTrayBalloonOnce();
}

void TFrmQuellox::OnShowMainMessage() {
  // A second start can ask before the window is complete (a start-up box lets sent
  // messages in): it shows once creation is over.
  if (life_.Now() != ExitSequence::Phase::Running) {
    showOnStart_ = true;
    return;
  }
  ShowMainWindow();
}

void TFrmQuellox::OnCloseMessage() { RequestExit(); }

bool TFrmQuellox::OnQueryEndSession() {
  // The user wants the session to end; what must be kept is written at WM_ENDSESSION.
  return true;
}

void TFrmQuellox::OnEndSession(bool ending) {
  if (!ending || !life_.EndSession()) return;
  // The process may be ended as soon as this returns, wherever the thread is (even
  // inside a check cycle's pump or the editor's modal loop): write now, without a box
  // that nobody would answer.
  // A rule confirmed in an editor that an upload still holds open is the user's too.
  if (const std::optional<EditedRule> edited = editor_->TakeAccepted()) store_.Apply(*edited);
  WritePendingRules(false);
  RequestExit();
}

void TFrmQuellox::RequestExit() {
  if (!life_.Request()) return;
  // The program ends without waiting for the network: a running online command stops
  // where it is, and the exit follows as soon as it has returned.
  platform_.http.Drop();
  if (!Busy()) FinishExit();
}

void TFrmQuellox::FinishExit() {
  if (!life_.Finish()) return;
  gate_.DropQueued();
  // The last write's error box lets messages in: no tick may run a cycle under it, and
  // through that cycle this exit again, with a second write and a second box.
  engine_->Stop();
  {
    // A command clicked under that box waits, and goes with the program.
    const CommandGate::Step writing(gate_);
    WritePendingRules(!life_.SessionEnding());
  }
  FormClose();
  view_.CloseWindow();
}

void TFrmQuellox::OnTrayEvent(TrayEvent event) {
  switch (event) {
    case TrayEvent::LeftButtonDown:
      rztrycn1LButtonDown();
      break;
    case TrayEvent::LeftDoubleClick:
    case TrayEvent::Select:
    case TrayEvent::KeySelect:
      ShowMainWindow();
      break;
    case TrayEvent::RightButtonUp:
    case TrayEvent::ContextMenu:
      OpenTrayMenu();
      break;
  }
}

void TFrmQuellox::OpenTrayMenu() {
  if (Ending()) return;
  // A menu's modal loop opened inside a cycle's pump would hold that cycle, and all
  // blocking, until the menu closes; it opens once the cycle has returned.
  if (CycleRunning()) {
    trayMenuWanted_ = true;
    return;
  }
  TrayMenuItem chosen = TrayMenuItem::None;
  {
    // An exit that arrives while the menu is open waits for it.
    const CommandGate::Step menuOpen(gate_);
    chosen = view_.TrackTrayMenu();
  }
  switch (chosen) {
    case TrayMenuItem::mniN1:
      Command(MainCommand::mniN1Click);
      break;
    case TrayMenuItem::mniN3:
      Command(MainCommand::mniN3Click);
      break;
    case TrayMenuItem::None:
      break;
  }
  RunDeferredCommands();
}

void TFrmQuellox::OnTaskbarCreated() { tray_.TaskbarCreated(); }

void TFrmQuellox::OnTrayRetryTimer() { tray_.RetryTimer(); }

void TFrmQuellox::imgbtnCloseClick() { OnCloseSystemCommand(); }
void TFrmQuellox::ImgBtn1Click() { view_.MinimizeToTray(); }
void TFrmQuellox::rztrycn1LButtonDown() { ShowMainWindow(); }
void TFrmQuellox::mniN1Click() { ShowMainWindow(); }

void TFrmQuellox::mniN3Click() { RequestExit(); }

void TFrmQuellox::ShowMainWindow() { view_.ShowMain(); }

void TFrmQuellox::ShowTrayBalloonOnce() {
  if (!settingsStore_ || settings_.BalloonShown) return;
  view_.ShowTrayBalloon("提示", "Quellox已最小化到这里", 10);
  ChangeSettings([](Settings& settings) { settings.BalloonShown = true; });
}

void TFrmQuellox::ChangeSettings(const std::function<void(Settings&)>& change) {
  const Settings before = settings_;
  change(settings_);
  if (settingsStore_) SaveSettings(*settingsStore_, settings_, before);
}

void TFrmQuellox::tmrCheckTimer() { RunCheckCycle(false); }

bool TFrmQuellox::BlockingOn() const { return engine_->On() && !Closed(); }

void TFrmQuellox::SetBlocking(bool on) {
  // Once an exit runs, blocking does not start again: a tick under the last write's box
  // would run a cycle, and through it the exit a second time.
  engine_->SetOn(on && !Ending());
}

void TFrmQuellox::OnWindowEvent(WindowHandle window) {
  if (BlockingOn() && engine_->WindowEvent(window)) RunCheckCycle(true);
}

void TFrmQuellox::tmrEarlyCheckTimer() {
  if (engine_->EarlyTimerFired()) RunCheckCycle(true);
}

void TFrmQuellox::RunCheckCycle(bool byEvent) {
  if (Closed() || engine_->Cycle().Running()) return;
  const BlockingEngine::Outcome outcome = engine_->RunCycle(store_.Rules().Snapshot(), editorView_.Handle(), byEvent);
  if (outcome.RunAgainNow) RunCheckCycle(true);
  const CycleResult& result = outcome.Result;
  for (const std::string& notice : result.Notices) view_.ShowTrayBalloon("无法拦截", notice, 10);
  // Said once while the log cannot be written, however many pop-ups go meanwhile: a log
  // that stays unwritable must not bring a box for every block. Once a record reaches the
  // file again, the next failure is news.
  if (result.RecordFailed && !Ending()) {
    if (recordFailureSaid_) {
      LogDiagnostic("tmrCheckTimer", result.Error);
    } else {
      recordFailureSaid_ = true;
      errors_.Escaped("tmrCheckTimer", result.Error);
    }
  } else if (dataFolderWritable_ && !result.RecordFailed && engine_->Log().AllOnDisk()) {
    recordFailureSaid_ = false;
  }
  if (trayMenuWanted_) {
    trayMenuWanted_ = false;
    OpenTrayMenu();
  }
  RunDeferredCommands();
}

bool TFrmQuellox::CycleRunning() const { return engine_->Cycle().Running(); }

bool TFrmQuellox::Busy() const { return gate_.Busy(); }

void TFrmQuellox::RunDeferredCommands() {
  if (Busy()) return;
  if (Ending()) {
    FinishExit();
    return;
  }
  gate_.RunQueued([this] { return Ending(); });
  if (Ending() && !Busy()) FinishExit();
  if (Closed()) gate_.DropQueued();
}

int TFrmQuellox::SelectedOwnRule() {
  const int row = view_.SelectedRuleRow();
  if (!store_.Rules().IsValidIndex(row)) return -1;
  if (store_.Rules().At(row).IsPublic) {
    platform_.dialogs.Message(DialogOwner::Main, kMsgPublicReadOnly);
    return -1;
  }
  return row;
}

void TFrmQuellox::btnNewItemClick() {
  if (const std::optional<EditedRule> edited = editor_->Edit(-1, nullptr)) StoreEdited(*edited);
}

void TFrmQuellox::btnModifyItemClick() {
  const int row = SelectedOwnRule();
  if (row < 0) return;
  const TRuleInfo rule = store_.Rules().At(row);
  if (const std::optional<EditedRule> edited = editor_->Edit(row, &rule)) StoreEdited(*edited);
}

void TFrmQuellox::btnDeleteItemClick() {
  const int row = SelectedOwnRule();
  if (row < 0) return;
  if (!platform_.dialogs.Confirm(DialogOwner::Main, kWarningCaption, "您确定删除该项吗?")) return;
  const TRuleInfo deleted = store_.Rules().At(row);
  store_.Delete(row);
  ForgetDeletedRule(deleted);
  // The next rule takes the deleted one's place in the selection; the last if it was last.
  const int count = store_.Rules().Count();
  if (count > 0) view_.SelectRow(MainList::lvData, row < count ? row : count - 1);
  SavePrivateRules();
}

void TFrmQuellox::btnProtectClick() {
  // A rule change whose save failed earlier must be on disk before the new copy reads it;
  // if it still cannot be, this copy keeps it and no new copy starts.
  const auto writePending = [this] { return WritePendingRules(true); };
  const auto ending = [this] { return Ending(); };
  const DatabaseUpdateOutcome outcome =
      UpdateRuleDatabase(platform_, view_, OnlineSettings::Load(platform_.registry), store_.PublicDbDate(),
                         kPublicDataFile, writePending, ending);
  if (outcome == DatabaseUpdateOutcome::Restarting) {
    // The icon was taken away for the new copy.
    tray_.GiveUp();
  } else if (outcome == DatabaseUpdateOutcome::RestartFailed) {
    // No new copy came: this one goes on, and the user needs the icon it took away back,
    // as after a new notification area.
    tray_.TaskbarCreated();
  }
}

void TFrmQuellox::lblCheckUpdateClick() { CheckSoftwareUpdate(platform_, OnlineSettings::Load(platform_.registry)); }

void TFrmQuellox::TextImageButton4Click() {
  platform_.shell.OpenUrl(WeiboShareUrl(OnlineSettings::Load(platform_.registry)));
}
void TFrmQuellox::TextImageButton2Click() {
  platform_.shell.OpenUrl(QzoneShareUrl(OnlineSettings::Load(platform_.registry)));
}
void TFrmQuellox::TextImageButton1Click() { view_.SelectPage(MainPage::tsTellAd); }
void TFrmQuellox::lblwebsiteClick() { platform_.shell.OpenUrl(OnlineSettings::Load(platform_.registry).BaseUrl); }
void TFrmQuellox::bsSkinLinkLabel2Click() {
  platform_.shell.OpenUrl(OnlineSettings::Load(platform_.registry).AuthorPage);
}
void TFrmQuellox::lblLinkClick() { platform_.shell.OpenUrl(OnlineSettings::Load(platform_.registry).AuthorPage); }

void TFrmQuellox::ShowSwitch(Switch which, bool on) {
  switches_[static_cast<std::size_t>(which)] = on;
  const SwitchButtons& buttons = kSwitchButtons[static_cast<std::size_t>(which)];
  view_.SetControlVisible(buttons.On, on);
  view_.SetControlVisible(buttons.Off, !on);
}

void TFrmQuellox::btnStartOffClick() {
  ShowSwitch(Switch::AutoStart, true);
  SetAutoStart(platform_.registry, kAutoStartValue, true, platform_.shell.ExecutablePath());
}

void TFrmQuellox::btnStartOnClick() {
  ShowSwitch(Switch::AutoStart, false);
  SetAutoStart(platform_.registry, kAutoStartValue, false, platform_.shell.ExecutablePath());
}

void TFrmQuellox::btnAutoBlockOffClick() {
  ShowSwitch(Switch::Blocking, true);
  SetBlocking(true);
}

void TFrmQuellox::btnAutoBlockOnClick() {
  ShowSwitch(Switch::Blocking, false);
  SetBlocking(false);
}

void TFrmQuellox::StoreEdited(const EditedRule& edited) {
  const std::optional<TRuleInfo> before =
      store_.Rules().IsValidIndex(edited.Index) ? std::optional(store_.Rules().At(edited.Index)) : std::nullopt;
  store_.Apply(edited);
  if (before && store_.Rules().IsValidIndex(edited.Index)) CarryEditedRule(*before, store_.Rules().At(edited.Index));
  // The user goes on at the rule just stored.
  const int row = edited.Index >= 0 ? edited.Index : store_.Rules().Count() - 1;
  if (store_.Rules().IsValidIndex(row)) view_.SelectRow(MainList::lvData, row);
  SavePrivateRules();
}

bool TFrmQuellox::SavePrivateRules() {
  // Once an exit runs, it writes what is pending, once.
  return Ending() || WritePrivateRules(true);
}

bool TFrmQuellox::WritePendingRules(bool tellFailure) { return !store_.HasUnsaved() || WritePrivateRules(tellFailure); }

bool TFrmQuellox::WritePrivateRules(bool tellFailure) {
  if (!store_.CanWrite()) return false;
  if (store_.Write(TodayStamp(platform_.loop.Now()))) return true;
  if (tellFailure) platform_.dialogs.Error(std::string("Cannot create file \"") + kPrivateDataFile + "\".");
  return false;
}

}  // namespace quellox
