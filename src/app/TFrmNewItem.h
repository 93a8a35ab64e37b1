// The rule editor dialog's logic and its window picker. The platform's dialog shows
// it and forwards events here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/RuleStore.h"
#include "app/UserChoices.h"
#include "engine/RulePreview.h"
#include "ports/EditorView.h"
#include "ports/MainView.h"
#include "ports/Platform.h"
#include "rules/TRuleInfo.h"

namespace quellox {

class TFrmNewItem final : public EditorViewEvents {
 public:
  // ending: whether the program is on its way out, which stops an upload that waits.
  // choices: the user's protected and trusted programs as they are now.
  TFrmNewItem(Platform& platform, EditorView& view, MainView& mainView, WindowFacts& facts,
              std::function<bool()> ending, const UserChoices& choices);

  void FormCreate();
  void FormShow() override;
  // Shows the editor modally for the rule in row index, or empty for a new rule (index -1,
  // no rule); the rule the user confirmed with 确定, or nothing.
  std::optional<EditedRule> Edit(int index, const TRuleInfo* rule);
  // The rule confirmed with 确定 that nobody took yet. An upload pumps messages inside the
  // dialog, so the dialog may still be on its way out when the session ends.
  std::optional<EditedRule> TakeAccepted();
  // Fills the dialog for modifying the rule in row index, or empties it for a new rule (index -1, no rule).
  void PrepareEditor(int index, const TRuleInfo* rule);

  void chkForceTerminateClick() override;
  void chkMatchSizeClick() override;
  void chkMouseClkClick() override;

  // Window picker.
  void imgFocusMouseDown() override;
  void imgFocusMouseUp() override;
  void tmrFocusTimer() override;
  void CaptureLost() override;
  void PickWindowAt(Point screenPoint);

  // The count of matched windows follows the fields.
  void FieldsChanged() override;
  void tmrPreviewTimer() override;
  // What the rule the fields describe matches now; shown in the dialog as well.
  RulePreviewResult UpdatePreview();

  void btnTestClick() override;
  void btn1Click() override;
  void btnUploadRuleClick() override;

  int EditIndex = -1;
  WindowHandle TargetWnd = 0;

 private:
  struct Offsets {
    std::int32_t X = 0;
    std::int32_t Y = 0;
  };
  // Both offsets as whole numbers, or the error box naming the first that is not.
  std::optional<Offsets> ReadOffsets();
  // The rule the fields describe, or nothing after the box that names the first field that
  // a rule cannot hold.
  std::optional<TRuleInfo> ReadRule();
  void SetCheckedRunningClick(EditorControl control, bool checked);
  void EndDrag();
  // The rule as the fields stand, without a word about fields a rule cannot hold.
  TRuleInfo ShownRule();
  PreviewContext Context();
  RulePreviewResult ShowPreview(const TRuleInfo& rule);
  // Whether the user still wants the rule after hearing what it would close now.
  bool ConfirmReach(const TRuleInfo& rule);

  Platform& platform_;
  EditorView& view_;
  MainView& mainView_;
  WindowFacts& facts_;
  std::function<bool()> ending_;
  const UserChoices& choices_;
  RulePreview preview_;
  bool previewStale_ = false;
  int ticksSincePreview_ = 0;
  // 确定 accepted this edit; the dialog is on its way out.
  bool confirmed_ = false;
  std::optional<EditedRule> accepted_;
};

}  // namespace quellox
