// What the rule editor dialog (TFrmNewItem) shows; TFrmNewItem drives it.
#pragma once

#include <string>

#include "ports/Types.h"

namespace quellox {

enum class EditorControl {
  edtCaption,
  edtClass,
  edtSize,
  edtProcName,
  edtOffsetX,
  edtOffsetY,
  chkMatchSize,
  chkForceTerminate,
  chkMouseClk,
  lbl5,
  lbl6,
  lbl7,
  Label2,
  btnTest,
  lblX,
  lblY,
  // What the rule matches on the desktop now: the count, and a few of the windows.
  lblMatchCount,
  lstMatches,
#ifdef QUELLOX_RULE_FIELD_TRIAL
  edtNote,  // the trial field's box
#endif
};

inline constexpr const char* kEditorCaption = "添加/修改内容";

// How often the picker's fields follow the pointer while the crosshair is dragged.
inline constexpr int kFocusIntervalMs = 300;
// How often, while the dialog shows, the count of matched windows may be brought up to date:
// after an edit, not on every key.
inline constexpr int kPreviewIntervalMs = 250;

// What the rule editor dialog reports: its creation, its buttons and check boxes, the
// crosshair picker's mouse and timer. TFrmNewItem handles them.
class EditorViewEvents {
 public:
  virtual void FormShow() = 0;
  virtual void chkForceTerminateClick() = 0;
  virtual void chkMatchSizeClick() = 0;
  virtual void chkMouseClkClick() = 0;
  virtual void btnTestClick() = 0;
  virtual void btn1Click() = 0;
  virtual void btnUploadRuleClick() = 0;
  virtual void imgFocusMouseDown() = 0;
  virtual void imgFocusMouseUp() = 0;
  virtual void tmrFocusTimer() = 0;
  // The dialog lost the mouse capture before the release reached it: end the drag
  // so the crosshair never stays the system pointer.
  virtual void CaptureLost() = 0;
  // The user changed a field (typed, pasted, ticked a box).
  virtual void FieldsChanged() = 0;
  virtual void tmrPreviewTimer() = 0;

 protected:
  ~EditorViewEvents() = default;
};

class EditorView {
 public:
  virtual ~EditorView() = default;

  virtual WindowHandle Handle() = 0;

  virtual std::string Text(EditorControl control) = 0;
  virtual void SetText(EditorControl control, const std::string& text) = 0;
  virtual bool IsChecked(EditorControl control) = 0;
  // Sets the check box state without running its click handler; the editor's
  // logic runs the handler itself when the state changes.
  virtual void SetChecked(EditorControl control, bool checked) = 0;
  virtual void SetEnabled(EditorControl control, bool enabled) = 0;
  // Only the tests ask; the editor sets the states and does not read them back.
  virtual bool IsEnabled(EditorControl control) = 0;

  // imgFocus shows the bitmap resource of this name.
  virtual void ShowFocusBitmap(const std::string& bitmapResource) = 0;
  virtual void EnableFocusTimer(bool enabled) = 0;
  virtual bool IsFocusTimerEnabled() = 0;
  // Repeats every kPreviewIntervalMs while enabled.
  virtual void EnablePreviewTimer(bool enabled) = 0;

  // Shows the dialog modally; true when it ended with OK.
  virtual bool ShowModal() = 0;
  // Ends the modal dialog with OK. The dialog hides at once; ShowModal returns once the
  // handler that is running inside it has.
  virtual void EndModalOk() = 0;
};

}  // namespace quellox
