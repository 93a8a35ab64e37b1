// The rule editor dialog's logic and its window picker. The platform's dialog shows
// it and forwards events here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/RuleStore.h"
#include "ports/EditorView.h"
#include "ports/MainView.h"
#include "ports/Platform.h"
#include "rules/TRuleInfo.h"

namespace quellox {

class WindowFacts;

inline constexpr int kFocusIntervalMs = 300;

class TFrmNewItem {
 public:
  // ending: whether the program is on its way out, which stops an upload that waits.
  TFrmNewItem(Platform& platform, EditorView& view, MainView& mainView, WindowFacts& facts,
              std::function<bool()> ending);

  void FormCreate();
  void FormShow();
  // Shows the editor modally for the rule in row index, or empty for a new rule (index -1,
  // no rule); the rule the user confirmed with 确定, or nothing.
  std::optional<EditedRule> Edit(int index, const TRuleInfo* rule);
  // The rule confirmed with 确定 that nobody took yet. An upload pumps messages inside the
  // dialog, so the dialog may still be on its way out when the session ends.
  std::optional<EditedRule> TakeAccepted();
  // Fills the dialog for modifying the rule in row index, or empties it for a new rule (index -1, no rule).
  void PrepareEditor(int index, const TRuleInfo* rule);

  void chkForceTerminateClick();
  void chkMatchSizeClick();
  void chkMouseClkClick();

  // Window picker.
  void imgFocusMouseDown();
  void imgFocusMouseUp();
  void tmrFocusTimer();
  // The dialog lost the mouse capture before the release reached it: end the drag
  // so the crosshair never stays the system pointer.
  void CaptureLost();
  void PickWindowAt(Point screenPoint);

  void btnTestClick();
  void btn1Click();
  void btnUploadRuleClick();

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

  Platform& platform_;
  EditorView& view_;
  MainView& mainView_;
  WindowFacts& facts_;
  std::function<bool()> ending_;
  // 确定 accepted this edit; the dialog is on its way out.
  bool confirmed_ = false;
  std::optional<EditedRule> accepted_;
};

}  // namespace quellox
