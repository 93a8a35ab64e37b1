/*
 * Runs the rule editor: fills its controls from a rule, previews which windows the rule would
 * match, picks a target window by dragging, and hands back the confirmed rule. Edit prepares the
 * controls, blocks in the modal loop and then takes whatever btn1Click left in accepted_. Changes
 * to the fields only mark the preview stale, and the preview timer does the search. The focus
 * timer doubles as the sign that a drag is under way. Saving reads the controls strictly and asks
 * first if the preview calls for it; previewing reads them without complaint.
 */
#include "app/TFrmNewItem.h"

#include <algorithm>
#include <utility>

#include "app/OwnCaptions.h"
#include "engine/WindowFacts.h"
#include "online/OnlineCommands.h"
#include "online/RuleDescription.h"
#include "rules/RuleFields.h"
#include "rules/RuleFile.h"
#include "system/WholeNumber.h"

namespace quellox {

namespace {

constexpr const char* kFocusBitmap = "ImgDrag_Focus";
constexpr const char* kEmptyBitmap = "ImgDrag_Empty";
constexpr const char* kFocusCursor = "CurFocus";
constexpr const char* kSelectSound = "MusSelectTarget";

constexpr const char* kMsgEmptyCaption = "标题内容不能为空!";
constexpr const char* kMsgStartMenu = "大哥,添加开始菜单会导致不断弹出关机窗口的,别乱来!";

std::string OffsetError(const std::string& text) { return "偏移量必须是整数: \"" + text + "\""; }

// The desktop changes under an open editor too: a count left alone this many ticks is
// looked at again.
constexpr int kPreviewRefreshTicks = 4;
// Windows the dialog names under its count, and the question at most.
constexpr std::size_t kPreviewLines = 3;
constexpr std::size_t kQuestionLines = 8;

const char* ConcernText(Concern why) {
  switch (why) {
    case Concern::Own:
      return "Quellox 自己的窗口";
    case Concern::Shell:
      return "Windows 外壳";
    case Concern::Trusted:
      return "信任的程序";
    case Concern::Protected:
      return "受保护的程序";
    case Concern::None:
      break;
  }
  return "";
}

std::string WindowLine(const PreviewWindow& window) {
  std::string line = window.Caption;
  if (!window.Program.empty()) line += " — " + window.Program;
  if (window.Why != Concern::None) line += std::string(" (") + ConcernText(window.Why) + ")";
  return line;
}

std::string CountText(std::size_t count) { return "当前匹配 " + std::to_string(count) + " 个窗口"; }

// The windows the user would least want closed first, each kind in desktop order.
std::vector<PreviewWindow> ConcernsFirst(std::vector<PreviewWindow> windows) {
  // Stable, because a plain partition could shuffle the windows within each kind.
  std::stable_partition(windows.begin(), windows.end(),
                        [](const PreviewWindow& window) { return window.Why != Concern::None; });
  return windows;
}

// Builds the question from up to three parts: the matching windows, a note when there are too
// many, and our own captions. With ten matches it lists eight and says two more follow. The window
// part is left out when nothing matches now, as the question can be due to a caption alone.
std::string QuestionText(const RulePreviewResult& preview) {
  std::string text;
  if (!preview.Windows.empty()) {
    text = "这条规则现在会关闭以下 " + std::to_string(preview.Windows.size()) + " 个窗口:\r\n";
    const std::vector<PreviewWindow> windows = ConcernsFirst(preview.Windows);
    for (std::size_t i = 0; i < windows.size() && i < kQuestionLines; ++i) text += WindowLine(windows[i]) + "\r\n";
    if (windows.size() > kQuestionLines) {
      text += "……还有 " + std::to_string(windows.size() - kQuestionLines) + " 个窗口\r\n";
    }
    if (preview.TooMany()) {
      text += "一次匹配超过 " + std::to_string(kAskAboveWindows) + " 个窗口, 可能不只是广告。\r\n";
    }
  }
  for (const std::string& caption : preview.OwnCaptions) {
    text += "这条规则会在 Quellox 自己的窗口「" + caption + "」出现时关闭它。\r\n";
  }
  return text + "确定要保存吗?";
}

}  // namespace

TFrmNewItem::TFrmNewItem(Platform& platform, EditorView& view, MainView& mainView, WindowFacts& facts,
                         std::function<bool()> ending, const UserChoices& choices)
    : platform_(platform),
      view_(view),
      mainView_(mainView),
      facts_(facts),
      ending_(std::move(ending)),
      choices_(choices),
      preview_(platform.desktop, facts) {}

// Returns nothing when the dialog closes without a confirmed rule. The preview timer runs only
// while the dialog is up.
std::optional<EditedRule> TFrmNewItem::Edit(int index, const TRuleInfo* rule) {
  PrepareEditor(index, rule);
  view_.EnablePreviewTimer(true);
  view_.ShowModal();
  view_.EnablePreviewTimer(false);
  return TakeAccepted();
}

// The exchange empties accepted_, so a rule is handed out once; moving from the optional alone
// would leave it holding a value.
std::optional<EditedRule> TFrmNewItem::TakeAccepted() { return std::exchange(accepted_, std::nullopt); }

void TFrmNewItem::FormCreate() {
  EditIndex = -1;
  // Until a window is picked, btnTestClick has no target and does nothing.
  TargetWnd = 0;
}

void TFrmNewItem::FormShow() { view_.ShowFocusBitmap(kFocusBitmap); }

// Sets a box from code and runs the handler a click would run, so the controls that depend on it
// are enabled or cleared to match. A box already in the wanted state is left alone and its handler
// does not run.
void TFrmNewItem::SetCheckedRunningClick(EditorControl control, bool checked) {
  if (view_.IsChecked(control) == checked) return;
  view_.SetChecked(control, checked);
  switch (control) {
    case EditorControl::chkForceTerminate:
      chkForceTerminateClick();
      break;
    case EditorControl::chkMouseClk:
      chkMouseClkClick();
      break;
    case EditorControl::chkMatchSize:
      chkMatchSizeClick();
      break;
    default:
      break;
  }
}

void TFrmNewItem::PrepareEditor(int index, const TRuleInfo* rule) {
  EditIndex = index;
  // The last session's result and confirmation are dropped here, or a cancelled edit could return
  // an old rule and btn1Click would stay dead.
  accepted_.reset();
  confirmed_ = false;
  // A new rule starts with both offsets at 12 and its other fields at their defaults.
  const TRuleInfo empty{.OffsetX = 12, .OffsetY = 12};
  const TRuleInfo& from = rule ? *rule : empty;
  for (const RuleField& field : kRuleFields) {
    if (field.Kind == RuleFieldKind::Flag) {
      SetCheckedRunningClick(field.Control, from.*field.Flag);
    } else {
      view_.SetText(field.Control, FieldText(field, from));
    }
  }
  UpdatePreview();
}

void TFrmNewItem::FieldsChanged() { previewStale_ = true; }

void TFrmNewItem::tmrPreviewTimer() {
  // A stale preview is redone on the next tick. An untouched one counts 1, 2, 3 and is redone on
  // the fourth, and ShowPreview puts the count back to 0.
  if (previewStale_ || ++ticksSincePreview_ >= kPreviewRefreshTicks) UpdatePreview();
}

// Gathered afresh for each preview, so a change to the user's choices shows in the next one.
PreviewContext TFrmNewItem::Context() {
  PreviewContext context;
  context.MainWindow = mainView_.Handle();
  context.EditorWindow = view_.Handle();
  context.OwnProcessId = platform_.desktop.WindowProcessId(view_.Handle());
  context.Choices = choices_.Current();
  context.OwnCaptions = OwnWindowCaptions();
  return context;
}

// Reads the controls for the preview only. Number fields are skipped, so a half-typed offset
// raises no error while the user is still typing; ReadRule is the one that insists on them.
TRuleInfo TFrmNewItem::ShownRule() {
  TRuleInfo rule;
  for (const RuleField& field : kRuleFields) {
    if (field.Kind == RuleFieldKind::Text) rule.*field.Text = view_.Text(field.Control);
    if (field.Kind == RuleFieldKind::Flag) rule.*field.Flag = view_.IsChecked(field.Control);
  }
  return rule;
}

RulePreviewResult TFrmNewItem::UpdatePreview() { return ShowPreview(ShownRule()); }

RulePreviewResult TFrmNewItem::ShowPreview(const TRuleInfo& rule) {
  previewStale_ = false;
  ticksSincePreview_ = 0;
  RulePreviewResult preview = preview_.Preview(rule, Context());
  view_.SetText(EditorControl::lblMatchCount, CountText(preview.Windows.size()));
  std::string lines;
  for (std::size_t i = 0; i < preview.Windows.size() && i < kPreviewLines; ++i) {
    if (i > 0) lines += "\r\n";
    lines += WindowLine(preview.Windows[i]);
  }
  // The list is written only when its text differs, so a refresh that finds the same windows
  // leaves the control alone.
  if (view_.Text(EditorControl::lstMatches) != lines) view_.SetText(EditorControl::lstMatches, lines);
  return preview;
}

// Searches again instead of trusting the shown preview, which may be several ticks old. The
// question and the count on the dialog then come from the same search.
bool TFrmNewItem::ConfirmReach(const TRuleInfo& rule) {
  const RulePreviewResult preview = ShowPreview(rule);
  if (!preview.Asks()) return true;
  return platform_.dialogs.Confirm(DialogOwner::Editor, kSaveQuestionCaption, QuestionText(preview));
}

void TFrmNewItem::chkForceTerminateClick() {
  previewStale_ = true;
  // A rule by process uses the program name in place of caption, class and size, so the two groups
  // of controls are enabled in turn.
  const bool byProcess = view_.IsChecked(EditorControl::chkForceTerminate);
  for (const EditorControl control :
       {EditorControl::edtCaption, EditorControl::edtClass, EditorControl::edtSize, EditorControl::chkMatchSize}) {
    view_.SetEnabled(control, !byProcess);
  }
  view_.SetEnabled(EditorControl::lbl6, byProcess);
  view_.SetEnabled(EditorControl::edtProcName, byProcess);
}

void TFrmNewItem::chkMouseClkClick() {
  const bool click = view_.IsChecked(EditorControl::chkMouseClk);
  for (const EditorControl control : {EditorControl::lbl5, EditorControl::lbl7, EditorControl::Label2,
                                      EditorControl::edtOffsetX, EditorControl::edtOffsetY, EditorControl::btnTest}) {
    view_.SetEnabled(control, click);
  }
}

void TFrmNewItem::chkMatchSizeClick() {
  previewStale_ = true;
  // The size is not remembered: ticking the box again leaves it blank until the user types one or
  // picks a window, as PickWindowAt fills it only while the box is ticked.
  if (!view_.IsChecked(EditorControl::chkMatchSize)) view_.SetText(EditorControl::edtSize, "");
}

void TFrmNewItem::imgFocusMouseDown() {
  if (view_.IsFocusTimerEnabled()) return;  // a drag is already under way
  view_.EnableFocusTimer(true);
  // This changes the pointer for the whole system, not just this dialog, so each way out of a drag
  // must pass through EndDrag.
  platform_.desktop.SetSystemPointerFromResource(kFocusCursor);
  view_.ShowFocusBitmap(kEmptyBitmap);
}

void TFrmNewItem::tmrFocusTimer() {
  if (const std::optional<Point> pointer = platform_.desktop.CursorPos()) PickWindowAt(*pointer);
}

void TFrmNewItem::imgFocusMouseUp() {
  // The release ends a drag; without one there is nothing to pick.
  if (!view_.IsFocusTimerEnabled()) return;
  platform_.shell.PlayWaveResource(kSelectSound);
  // One last pick at the point of release, since the pointer may have moved after the latest tick.
  tmrFocusTimer();
  EndDrag();
}

// Ends a drag that gets no button release. Nothing more is picked, and the fields keep what the
// last tick put there. After a normal release the timer is already off, so this does nothing.
void TFrmNewItem::CaptureLost() {
  if (view_.IsFocusTimerEnabled()) EndDrag();
}

void TFrmNewItem::EndDrag() {
  platform_.desktop.RestoreSystemPointers();
  view_.EnableFocusTimer(false);
  view_.ShowFocusBitmap(kFocusBitmap);
}

void TFrmNewItem::PickWindowAt(Point screenPoint) {
  Desktop& desktop = platform_.desktop;
  const WindowHandle under = desktop.WindowFromPoint(screenPoint);
  // The window the user points at, not the first window of its program: explorer.exe's
  // first is the taskbar, and one ApplicationFrameHost.exe holds every Store app's frame.
  const WindowHandle target = under ? desktop.RootWindow(under) : 0;
  // Our own two windows are never picked, and neither is a cloaked one, which exists but is not
  // drawn. The fields then keep the previous pick.
  if (target == 0 || target == view_.Handle() || target == mainView_.Handle() || desktop.IsCloaked(target)) return;
  // Taken from the control right under the pointer, which may carry a text when its top-level
  // window has none.
  const std::string underText = facts_.GetWindowTextByMessage(under);

  if (view_.IsChecked(EditorControl::chkMatchSize)) {
    view_.SetText(EditorControl::edtSize, facts_.GetWindowSizeText(target));
  }
  view_.SetText(EditorControl::edtClass, StorablePrefix(facts_.GetWindowClass(target)));
  view_.SetText(EditorControl::edtProcName, StorablePrefix(facts_.GetWindowProcessName(target)));

  // A rule line cannot hold "|" or a line break: a caption keeps its part before the
  // first one, which still finds the window as a substring.
  std::string caption = "*";
  // The first candidate with a storable part wins. A text that starts with "|" has an empty prefix
  // and gives way to the next; if all three are empty, the caption stays "*".
  for (const std::string& candidate :
       {facts_.GetWindowTextByMessage(target), facts_.GetWindowCaption(target), underText}) {
    std::string storable = StorablePrefix(candidate);
    if (!storable.empty()) {
      caption = std::move(storable);
      break;
    }
  }

  const Point pointer = desktop.CursorPos().value_or(screenPoint);
  view_.SetText(EditorControl::lblX, "X:" + std::to_string(pointer.X));
  view_.SetText(EditorControl::lblY, "Y:" + std::to_string(pointer.Y));
  view_.SetText(EditorControl::edtCaption, caption);
  TargetWnd = target;
  previewStale_ = true;
}

// If both texts are bad, the error names X alone; Y is named once X parses.
std::optional<TFrmNewItem::Offsets> TFrmNewItem::ReadOffsets() {
  const std::string xText = view_.Text(EditorControl::edtOffsetX);
  const std::string yText = view_.Text(EditorControl::edtOffsetY);
  const std::optional<std::int32_t> x = ParseTypedWholeNumber(xText);
  const std::optional<std::int32_t> y = ParseTypedWholeNumber(yText);
  if (!x || !y) {
    platform_.dialogs.Error(OffsetError(x ? yText : xText));
    return std::nullopt;
  }
  return Offsets{*x, *y};
}

// Reads every stored field strictly and stops at the first that fails, after telling the user
// which, so the caller needs no message of its own.
std::optional<TRuleInfo> TFrmNewItem::ReadRule() {
  TRuleInfo rule;
  // Texts first, so a text that a rule line cannot hold is named before a bad number.
  for (const RuleField& field : kRuleFields) {
    if (field.Kind != RuleFieldKind::Text) continue;
    rule.*field.Text = view_.Text(field.Control);
    if (!IsStorableRuleText(rule.*field.Text)) {
      platform_.dialogs.Message(DialogOwner::Editor, std::string(field.NotStorable));
      return std::nullopt;
    }
  }
  for (const RuleField& field : kRuleFields) {
    if (field.Kind == RuleFieldKind::Flag) {
      rule.*field.Flag = view_.IsChecked(field.Control);
    } else if (field.Kind == RuleFieldKind::Number) {
      const std::string text = view_.Text(field.Control);
      const std::optional<std::int32_t> number = ParseTypedWholeNumber(text);
      if (!number) {
        platform_.dialogs.Error(OffsetError(text));
        return std::nullopt;
      }
      rule.*field.Number = *number;
    }
  }
  return rule;
}

void TFrmNewItem::btnTestClick() {
  if (TargetWnd == 0) return;
  // The handle may be from an earlier pick, and a window that has since closed yields no
  // rectangle.
  const std::optional<Rect> rect = platform_.desktop.WindowRect(TargetWnd);
  if (!rect) return;
  const std::optional<Offsets> offsets = ReadOffsets();
  if (!offsets) return;
  // Offsets count leftwards from the right edge and down from the top, where a close button
  // usually sits: for a right edge of 800, a top of 100 and offsets of 12 and 12, the pointer goes
  // to 788, 112.
  platform_.desktop.SetCursorPos({rect->Right - offsets->X, rect->Top + offsets->Y});
}

void TFrmNewItem::btn1Click() {
  // A request running from this dialog (an upload) holds its modal loop, so the dialog
  // cannot return at once: a second press must not store the rule again.
  if (confirmed_) return;
  const std::string caption = view_.Text(EditorControl::edtCaption);
  if (caption.empty()) {
    platform_.dialogs.Message(DialogOwner::Editor, kMsgEmptyCaption);
    return;
  }
  if (caption == "开始") {
    platform_.dialogs.Message(DialogOwner::Editor, kMsgStartMenu);
    return;
  }
  const std::optional<TRuleInfo> rule = ReadRule();
  if (!rule) return;
  // 否 leaves the user in the dialog with the rule as it stands, nothing saved.
  if (!ConfirmReach(*rule)) return;

  // Set only after every check has passed, so a refused rule can be corrected and confirmed again.
  confirmed_ = true;
  accepted_ = EditedRule{EditIndex, *rule};
  view_.EndModalOk();
}

void TFrmNewItem::btnUploadRuleClick() {
  RuleFieldTexts shown;
  // The upload describes the fields as the dialog shows them, with flags turned into text. It
  // neither stores the rule nor closes the editor.
  for (std::size_t i = 0; i < kRuleFieldCount; ++i) {
    const RuleField& field = kRuleFields[i];
    shown[i] = field.Kind == RuleFieldKind::Flag ? std::string(FlagText(view_.IsChecked(field.Control)))
                                                 : view_.Text(field.Control);
  }
  UploadRule(platform_, OnlineSettings::Load(platform_.registry), RuleDescription(shown), ending_);
}

}  // namespace quellox
