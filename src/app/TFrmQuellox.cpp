#include "app/TFrmQuellox.h"

#include "app/MainRoutine.h"
#include "app/TFrmNewItem.h"
#include "app/Version.h"
#include "app/WholeNumber.h"
#include "blocklog/BlockLog.h"
#include "engine/CheckCycle.h"
#include "engine/Snapshot.h"
#include "engine/WindowFacts.h"
#include "online/OnlineCommands.h"
#include "rules/RuleFile.h"
#include "system/AutoStart.h"
#include "system/ProgramDir.h"
#include "system/TRegSoftInfo.h"
#include "system/TodayStamp.h"

namespace quellox {

namespace {

constexpr const char* kPublicDataFile = "PublicData.txt";
constexpr const char* kPrivateDataFile = "PrivateData.txt";
constexpr const char* kSettingsKey = "SOFTWARE\\quellox";
constexpr const char* kAutoStartValue = "QUELLOX";

constexpr const char* kMsgPublicMissing = "找不到公共弹窗数据库文件:PublicData.txt";
constexpr const char* kMsgBadRuleData = "数据异常! 请重新更新软件!";
constexpr const char* kMsgFirstRun = "软件运行后将会自动最小化到 系统托盘 区域!";
constexpr const char* kMsgPublicReadOnly = "公共库不允许修改！只有自行添加的才能修改。";

// Counts a running command, so an exit or another command waits for it.
class CommandScope {
 public:
  explicit CommandScope(int& depth) : depth_(depth) { ++depth_; }
  ~CommandScope() { --depth_; }
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;

 private:
  int& depth_;
};

}  // namespace

struct TFrmQuellox::Engine {
  explicit Engine(Platform& platform, MainView& view)
      : Facts(platform.desktop),
        Snapshot(platform.desktop, Facts),
        Log(platform.files, platform.locale, platform.loop, view),
        Cycle(platform.desktop, platform.loop, Facts, Snapshot, Log) {}
  WindowFacts Facts;
  WindowSnapshot Snapshot;
  BlockLog Log;
  CheckCycle Cycle;
};

TFrmQuellox::TFrmQuellox(Platform& platform, MainView& view) : platform_(platform), view_(view) {}

TFrmQuellox::~TFrmQuellox() = default;

void TFrmQuellox::AttachEditor(TFrmNewItem* editor, EditorView* editorView) {
  editor_ = editor;
  editorView_ = editorView;
}

WindowFacts& TFrmQuellox::Facts() { return engine_->Facts; }
BlockLog& TFrmQuellox::Log() { return engine_->Log; }
const CheckCycle& TFrmQuellox::Cycle() const { return engine_->Cycle; }

void TFrmQuellox::FormCreate() {
  platform_.shell.SetCurrentDirectory(GetProgramDir(platform_.shell.ExecutablePath()));
  view_.SetControlText(MainControl::lblSoftVersion, kSoftVersion);
  settings_ = std::make_unique<TRegSoftInfo>(platform_.registry, RegRoot::CurrentUser, kSettingsKey);
  engine_ = std::make_unique<Engine>(platform_, view_);
  view_.SelectPage(MainPage::tsMain);
  view_.SetControlText(MainControl::lblAboutSoftVer, kSoftVersion);
  view_.SetControlText(MainControl::lblAboutSoftUpdate, AboutDateText(kBuildDate));

  const bool autoStart = IsAutoStartOn(platform_.registry, kAutoStartValue);
  view_.SetControlVisible(MainControl::btnStartOn, autoStart);
  view_.SetControlVisible(MainControl::btnStartOff, !autoStart);
  view_.ClearRuleRows();

  if (!platform_.files.Exists(kPublicDataFile)) {
    platform_.dialogs.Message(DialogOwner::Main, kMsgPublicMissing);
    platform_.loop.PostQuit(0);
    return;
  }

  std::string header;
  if (LoadRuleFile(kPublicDataFile, true, &header) != LoadOutcome::Unreadable) {
    if (const std::optional<int> date = ParseWholeNumber(header)) {
      publicDbDate_ = *date;
      view_.SetControlText(MainControl::lblAboutLibUpdate, AboutDateText(header));
    } else {
      // The date stays 0, so the next database check offers the server's database. The
      // user's rules and blocking must not depend on the database's header.
      platform_.dialogs.Error("'" + header + "' is not a valid integer value");
    }
  }
  LoadRuleFile(kPrivateDataFile, false, nullptr);

  std::string logError;
  if (!engine_->Log.LoadBlockLog(&logError)) {
    platform_.dialogs.Error(logError);
    return;
  }

  if (settings_->ReadBool("FirstTimeRun", true)) {
    btnStartOffClick();
    settings_->WriteBool("FirstTimeRun", false);
    platform_.dialogs.Message(DialogOwner::Main, kMsgFirstRun);
    showOnStart_ = true;
  }
  view_.EnableCheckTimer(true);
}

TFrmQuellox::LoadOutcome TFrmQuellox::LoadRuleFile(const std::string& fileName, bool isPublic, std::string* firstLine) {
  RuleFileReadResult file = ReadRuleFile(platform_.files, fileName, isPublic);
  // An empty file of the user's means no rules of their own; an empty database is damaged.
  if (isPublic && file.Status == RuleFileStatus::Empty) file.Status = RuleFileStatus::Unreadable;
  if (!isPublic) {
    // Written over only when nothing in it can be lost: it was read whole, or there was none.
    privateFileReadable_ = file.Status == RuleFileStatus::Ok || file.Status == RuleFileStatus::Missing ||
                           file.Status == RuleFileStatus::Empty;
  }
  if (file.Status == RuleFileStatus::Missing || file.Status == RuleFileStatus::Empty) return LoadOutcome::Missing;
  {
    std::lock_guard lock(RuleLock);
    if (firstLine && file.Status != RuleFileStatus::Unreadable) *firstLine = file.FirstLine;
    const int firstNumber = rules_.Count() + 1;
    rules_.Append(file.Rules);
    for (std::size_t i = 0; i < file.Rules.size(); ++i) {
      const TRuleInfo& rule = file.Rules[i];
      view_.AddRuleRow(std::to_string(firstNumber + static_cast<int>(i)), rule.Caption, rule.ClassName, rule.SizeText,
                       rule.IsPublic);
    }
  }
  if (file.Status == RuleFileStatus::Ok) return LoadOutcome::Loaded;

  platform_.dialogs.Message(DialogOwner::Main, kMsgBadRuleData);
  platform_.loop.PostQuit(0);
  return file.Status == RuleFileStatus::Unreadable ? LoadOutcome::Unreadable : LoadOutcome::Malformed;
}

void TFrmQuellox::FormShow() { view_.SetControlVisible(MainControl::ImgBtn1, true); }

void TFrmQuellox::FormClose() {
  if (closed_) return;
  closed_ = true;
  view_.EnableCheckTimer(false);
  ClearRules();
  settings_.reset();
}

void TFrmQuellox::OnCloseSystemCommand() {
  view_.MinimizeToTray();
  ShowTrayBalloonOnce();
}

void TFrmQuellox::OnShowMainMessage() { ShowMainWindow(); }

void TFrmQuellox::OnRulesChangedMessage() { SavePrivateRules(); }

void TFrmQuellox::imgbtnCloseClick() { OnCloseSystemCommand(); }
void TFrmQuellox::ImgBtn1Click() { view_.MinimizeToTray(); }
void TFrmQuellox::rztrycn1LButtonDown() { ShowMainWindow(); }
void TFrmQuellox::mniN1Click() { ShowMainWindow(); }

void TFrmQuellox::mniN3Click() {
  if (DeferWhileBusy([this] { mniN3Click(); })) return;
  if (closed_) return;
  view_.CloseWindow();
}

void TFrmQuellox::ShowMainWindow() { view_.ShowMain(); }

void TFrmQuellox::ShowTrayBalloonOnce() {
  if (!settings_) return;
  if (!settings_->ReadBool("bBallowShown", false)) {
    view_.ShowTrayBalloon("提示", "Quellox已最小化到这里", 10);
  }
  settings_->WriteBool("bBallowShown", true);
}

void TFrmQuellox::tmrCheckTimer() {
  if (closed_ || !engine_ || engine_->Cycle.Running()) return;
  const CheckContext context{view_.Handle(), editorView_ ? editorView_->Handle() : 0,
                             platform_.desktop.WindowProcessId(view_.Handle())};
  CycleResult result;
  {
    std::lock_guard lock(RuleLock);
    result = engine_->Cycle.CheckPopups(rules_.Snapshot(), context);
  }
  // One box at a time: the timer goes on ticking under it, and a log that stays
  // unwritable must not stack a new box every 360 ms.
  if (result.RecordFailed && !showingRecordError_) {
    showingRecordError_ = true;
    platform_.dialogs.Error(result.Error);
    showingRecordError_ = false;
  }
  RunDeferredCommands();
}

bool TFrmQuellox::Busy() const { return commandDepth_ > 0 || (engine_ && engine_->Cycle.Running()); }

bool TFrmQuellox::DeferWhileBusy(std::function<void()> command) {
  if (!Busy()) return false;
  deferred_.push_back(std::move(command));
  return true;
}

void TFrmQuellox::RunDeferredCommands() {
  while (!deferred_.empty() && !Busy() && !closed_) {
    std::function<void()> command = std::move(deferred_.front());
    deferred_.pop_front();
    command();
  }
  if (closed_) deferred_.clear();
}

void TFrmQuellox::btnNewItemClick() {
  if (DeferWhileBusy([this] { btnNewItemClick(); })) return;
  if (closed_ || !editor_ || !editorView_) return;
  {
    CommandScope scope(commandDepth_);
    editor_->PrepareEditor(-1, nullptr);
    if (editorView_->ShowModal()) view_.PostRulesChanged();
  }
  RunDeferredCommands();
}

void TFrmQuellox::btnModifyItemClick() {
  if (DeferWhileBusy([this] { btnModifyItemClick(); })) return;
  if (closed_ || !editor_ || !editorView_) return;
  const int row = view_.SelectedRuleRow();
  if (!rules_.IsValidIndex(row)) return;
  {
    CommandScope scope(commandDepth_);
    if (rules_.At(row).IsPublic) {
      platform_.dialogs.Message(DialogOwner::Main, kMsgPublicReadOnly);
    } else {
      const TRuleInfo rule = rules_.At(row);
      editor_->PrepareEditor(row, &rule);
      if (editorView_->ShowModal()) view_.PostRulesChanged();
    }
  }
  RunDeferredCommands();
}

void TFrmQuellox::btnDeleteItemClick() {
  if (DeferWhileBusy([this] { btnDeleteItemClick(); })) return;
  if (closed_) return;
  const int row = view_.SelectedRuleRow();
  if (!rules_.IsValidIndex(row)) return;
  {
    CommandScope scope(commandDepth_);
    if (rules_.At(row).IsPublic) {
      platform_.dialogs.Message(DialogOwner::Main, kMsgPublicReadOnly);
    } else if (platform_.dialogs.Confirm(DialogOwner::Main, "警告", "您确定删除该项吗?")) {
      {
        std::lock_guard lock(RuleLock);
        rules_.Delete(row);
        view_.DeleteRuleRow(row);
      }
      view_.PostRulesChanged();
    }
  }
  RunDeferredCommands();
}

void TFrmQuellox::btnProtectClick() {
  if (DeferWhileBusy([this] { btnProtectClick(); })) return;
  if (closed_) return;
  {
    CommandScope scope(commandDepth_);
    UpdateRuleDatabase(platform_, view_, OnlineSettings::Load(platform_.registry), publicDbDate_);
  }
  RunDeferredCommands();
}

void TFrmQuellox::lblCheckUpdateClick() {
  if (DeferWhileBusy([this] { lblCheckUpdateClick(); })) return;
  if (closed_) return;
  {
    CommandScope scope(commandDepth_);
    CheckSoftwareUpdate(platform_, OnlineSettings::Load(platform_.registry));
  }
  RunDeferredCommands();
}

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

void TFrmQuellox::btnStartOffClick() {
  view_.SetControlVisible(MainControl::btnStartOn, true);
  view_.SetControlVisible(MainControl::btnStartOff, false);
  SetAutoStart(platform_.registry, kAutoStartValue, true, platform_.shell.ExecutablePath());
}

void TFrmQuellox::btnStartOnClick() {
  view_.SetControlVisible(MainControl::btnStartOn, false);
  view_.SetControlVisible(MainControl::btnStartOff, true);
  SetAutoStart(platform_.registry, kAutoStartValue, false, platform_.shell.ExecutablePath());
}

void TFrmQuellox::btnAutoBlockOffClick() {
  view_.SetControlVisible(MainControl::btnAutoBlockOff, false);
  view_.SetControlVisible(MainControl::btnAutoBlockOn, true);
  view_.EnableCheckTimer(true);
}

void TFrmQuellox::btnAutoBlockOnClick() {
  view_.SetControlVisible(MainControl::btnAutoBlockOff, true);
  view_.SetControlVisible(MainControl::btnAutoBlockOn, false);
  view_.EnableCheckTimer(false);
}

void TFrmQuellox::AddRuleItem(const TRuleInfo& fields) {
  std::lock_guard lock(RuleLock);
  TRuleInfo rule = fields;
  rule.IsPublic = false;
  rules_.Add(rule);
  view_.AddRuleRow(std::to_string(rules_.Count()), rule.Caption, rule.ClassName, rule.SizeText, false);
}

void TFrmQuellox::UpdateRuleItem(int index, const TRuleInfo& fields) {
  std::lock_guard lock(RuleLock);
  if (!rules_.IsValidIndex(index)) return;
  rules_.Update(index, fields);
  view_.SetRuleRowTexts(index, fields.Caption, fields.ClassName, fields.SizeText);
}

bool TFrmQuellox::SavePrivateRules() {
  // A file that this run did not read whole may hold rules that memory does not: the
  // user's rules must not vanish and then be replaced by the next save.
  if (!privateFileReadable_) return false;
  std::shared_ptr<const RuleList::Rules> rules;
  {
    std::lock_guard lock(RuleLock);
    rules = rules_.Snapshot();
  }
  if (SavePrivateRuleFile(platform_.files, kPrivateDataFile, TodayStamp(platform_.loop.Now()), *rules)) return true;
  platform_.dialogs.Error(std::string("Cannot create file \"") + kPrivateDataFile + "\".");
  return false;
}

void TFrmQuellox::ClearRules() {
  std::lock_guard lock(RuleLock);
  rules_.Clear();
  view_.ClearRuleRows();
}

}  // namespace quellox
