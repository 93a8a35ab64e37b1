#include "app/TFrmNewItem.h"

#include <utility>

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
constexpr const char* kMsgCaptionNotStorable = "标题内容不能包含 \"|\" 或换行符!";
constexpr const char* kMsgProcNameNotStorable = "进程名字不能包含 \"|\" 或换行符!";

std::string OffsetError(const std::string& text) { return "偏移量必须是整数: \"" + text + "\""; }

}  // namespace

TFrmNewItem::TFrmNewItem(Platform& platform, EditorView& view, MainView& mainView, WindowFacts& facts,
                         std::function<bool()> ending)
    : platform_(platform), view_(view), mainView_(mainView), facts_(facts), ending_(std::move(ending)) {}

std::optional<EditedRule> TFrmNewItem::Edit(int index, const TRuleInfo* rule) {
  PrepareEditor(index, rule);
  view_.ShowModal();
  return TakeAccepted();
}

std::optional<EditedRule> TFrmNewItem::TakeAccepted() { return std::exchange(accepted_, std::nullopt); }

void TFrmNewItem::FormCreate() {
  EditIndex = -1;
  TargetWnd = 0;
}

void TFrmNewItem::FormShow() { view_.ShowFocusBitmap(kFocusBitmap); }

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
  accepted_.reset();
  confirmed_ = false;
  const TRuleInfo empty{.OffsetX = 12, .OffsetY = 12};
  const TRuleInfo& from = rule ? *rule : empty;
  for (const RuleField& field : kRuleFields) {
    if (field.Kind == RuleFieldKind::Flag) {
      SetCheckedRunningClick(field.Control, from.*field.Flag);
    } else {
      view_.SetText(field.Control, FieldText(field, from));
    }
  }
}

void TFrmNewItem::chkForceTerminateClick() {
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
  if (!view_.IsChecked(EditorControl::chkMatchSize)) view_.SetText(EditorControl::edtSize, "");
}

void TFrmNewItem::imgFocusMouseDown() {
  if (view_.IsFocusTimerEnabled()) return;  // a drag is already under way
  view_.EnableFocusTimer(true);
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
  tmrFocusTimer();
  EndDrag();
}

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
  const ProcessId pid = under ? desktop.WindowProcessId(under) : 0;
  const WindowHandle target = facts_.FindProcessWindow(pid);
  const std::string underText = under ? facts_.GetWindowTextByMessage(under) : std::string();
  if (target == 0 || target == view_.Handle() || target == mainView_.Handle()) return;

  if (view_.IsChecked(EditorControl::chkMatchSize)) {
    view_.SetText(EditorControl::edtSize, facts_.GetWindowSizeText(target));
  }
  view_.SetText(EditorControl::edtClass, StorablePrefix(facts_.GetWindowClass(target)));
  view_.SetText(EditorControl::edtProcName, StorablePrefix(facts_.GetWindowProcessName(target)));

  // A rule line cannot hold "|" or a line break: a caption keeps its part before the
  // first one, which still finds the window as a substring.
  std::string caption = "*";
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
}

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

std::optional<TRuleInfo> TFrmNewItem::ReadRule() {
  TRuleInfo rule;
  // Texts first, so a text that a rule line cannot hold is named before a bad number.
  for (const RuleField& field : kRuleFields) {
    if (field.Kind != RuleFieldKind::Text) continue;
    rule.*field.Text = view_.Text(field.Control);
    if (!IsStorableRuleText(rule.*field.Text)) {
      platform_.dialogs.Message(DialogOwner::Editor,
                                field.Text == &TRuleInfo::Caption ? kMsgCaptionNotStorable : kMsgProcNameNotStorable);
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
  const std::optional<Rect> rect = platform_.desktop.WindowRect(TargetWnd);
  if (!rect) return;
  const std::optional<Offsets> offsets = ReadOffsets();
  if (!offsets) return;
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

  confirmed_ = true;
  accepted_ = EditedRule{EditIndex, *rule};
  view_.EndModalOk();
}

void TFrmNewItem::btnUploadRuleClick() {
  RuleFieldTexts shown;
  for (std::size_t i = 0; i < kRuleFieldCount; ++i) {
    const RuleField& field = kRuleFields[i];
    shown[i] = field.Kind == RuleFieldKind::Flag ? std::string(FlagText(view_.IsChecked(field.Control)))
                                                 : view_.Text(field.Control);
  }
  UploadRule(platform_, OnlineSettings::Load(platform_.registry), RuleDescription(shown), ending_);
}

}  // namespace quellox
