/*
 * Plays the rule editor dialog with maps for the state of its controls and a window on the
 * SimDesktop that is visible only during a modal run. ShowModal is synchronous: OnShowModal acts
 * as the user, and EndModalOk, called in it, makes the result true.
 */
#include "platform/sim/SimEditorView.h"

namespace quellox {

SimEditorView::SimEditorView(SimDesktop& desktop, SimEventLoop& loop, ProcessId ownPid)
    : desktop_(desktop), loop_(loop) {
  SimWindowOptions options;
  options.Caption = kEditorCaption;
  options.ClassName = "TFrmNewItem";
  options.Bounds = Rect{400, 260, 883, 554};
  options.Visible = false;
  options.Process = ownPid;
  options.OnClose = CloseReaction::Hide;
  handle_ = desktop_.AddWindow(options);

  // The dialog as designed.
  texts_[EditorControl::edtOffsetX] = "12";
  texts_[EditorControl::edtOffsetY] = "12";
  checked_[EditorControl::chkMatchSize] = true;
  for (const EditorControl control :
       {EditorControl::edtProcName, EditorControl::lbl5, EditorControl::lbl7, EditorControl::Label2,
        EditorControl::edtOffsetX, EditorControl::edtOffsetY, EditorControl::btnTest}) {
    enabled_[control] = false;
  }
}

bool SimEditorView::IsEnabled(EditorControl control) {
  const auto found = enabled_.find(control);
  // Controls without an entry count as enabled; operator[] would insert false for them instead.
  return found == enabled_.end() || found->second;
}

void SimEditorView::EnableFocusTimer(bool enabled) {
  // An id of 0 means no timer runs, so enabling twice keeps a single timer.
  if (enabled && timerId_ == 0) {
    timerId_ = loop_.StartTimer(kFocusIntervalMs, [this] {
      // Looked up at each tick, so the handler may be set after the timer has started.
      if (OnFocusTimer) OnFocusTimer();
    });
  } else if (!enabled && timerId_ != 0) {
    loop_.StopTimer(timerId_);
    timerId_ = 0;
  }
}

void SimEditorView::EnablePreviewTimer(bool enabled) {
  if (enabled && previewTimerId_ == 0) {
    previewTimerId_ = loop_.StartTimer(kPreviewIntervalMs, [this] {
      if (OnPreviewTimer) OnPreviewTimer();
    });
  } else if (!enabled && previewTimerId_ != 0) {
    loop_.StopTimer(previewTimerId_);
    previewTimerId_ = 0;
  }
}

void SimEditorView::UserTypes(EditorControl control, const std::string& text) {
  texts_[control] = text;
  // Only typing reports a change; SetText just stores the text.
  if (OnFieldsChanged) OnFieldsChanged();
}

bool SimEditorView::ShowModal() {
  ++ModalRuns;
  // Reset so that an earlier OK doesn't carry over into a run that ends without one.
  ok_ = false;
  Showing = true;
  desktop_.SetVisible(handle_, true);
  desktop_.BringToTop(handle_);
  if (OnShowModal) OnShowModal(*this);
  desktop_.SetVisible(handle_, false);
  Showing = false;
  return ok_;
}

void SimEditorView::EndModalOk() {
  ok_ = true;
  Showing = false;
  desktop_.SetVisible(handle_, false);
}

}  // namespace quellox
