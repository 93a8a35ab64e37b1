// The rule editor dialog's logic and its window picker. The platform's dialog shows
// it and forwards events here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ports/EditorView.h"
#include "ports/Platform.h"
#include "rules/TRuleInfo.h"

namespace quellox {

class TFrmQuellox;
class WindowFacts;

inline constexpr int kFocusIntervalMs = 300;

class TFrmNewItem {
 public:
  TFrmNewItem(Platform& platform, EditorView& view, TFrmQuellox& mainForm, WindowFacts& facts);

  void FormCreate();
  void FormShow();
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
  TFrmQuellox& mainForm_;
  WindowFacts& facts_;
  bool accepted_ = false;  // 确定 stored this edit; the dialog is on its way out
};

}  // namespace quellox
