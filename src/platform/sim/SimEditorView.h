// A rule editor dialog that records what the editor's logic shows, for tests.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimEventLoop.h"
#include "ports/EditorView.h"

namespace quellox {

class SimEditorView : public EditorView {
 public:
  SimEditorView(SimDesktop& desktop, SimEventLoop& loop, ProcessId ownPid);

  // Plays the user while the dialog is shown modally; ShowModal returns when it does.
  std::function<void(SimEditorView&)> OnShowModal;
  std::function<void()> OnFocusTimer;
  std::function<void()> OnPreviewTimer;
  // The editor's FieldsChanged, which the user's typing reports.
  std::function<void()> OnFieldsChanged;

  bool Showing = false;
  int ModalRuns = 0;
  std::string FocusBitmap;

  WindowHandle Handle() override { return handle_; }
  std::string Text(EditorControl control) override { return texts_[control]; }
  void SetText(EditorControl control, const std::string& text) override { texts_[control] = text; }
  bool IsChecked(EditorControl control) override { return checked_[control]; }
  void SetChecked(EditorControl control, bool checked) override { checked_[control] = checked; }
  void SetEnabled(EditorControl control, bool enabled) override { enabled_[control] = enabled; }
  bool IsEnabled(EditorControl control) override;
  void ShowFocusBitmap(const std::string& bitmapResource) override { FocusBitmap = bitmapResource; }
  void EnableFocusTimer(bool enabled) override;
  bool IsFocusTimerEnabled() override { return timerId_ != 0; }
  void EnablePreviewTimer(bool enabled) override;
  bool IsPreviewTimerEnabled() const { return previewTimerId_ != 0; }
  // The user types text into an edit (or replaces it), as the dialog reports it.
  void UserTypes(EditorControl control, const std::string& text);
  bool ShowModal() override;
  // Hides the dialog at once, as the real one does, even while a handler inside it still runs.
  void EndModalOk() override;

 private:
  SimDesktop& desktop_;
  SimEventLoop& loop_;
  WindowHandle handle_ = 0;
  int timerId_ = 0;
  int previewTimerId_ = 0;
  bool ok_ = false;
  std::map<EditorControl, std::string> texts_;
  std::map<EditorControl, bool> checked_;
  std::map<EditorControl, bool> enabled_;
};

}  // namespace quellox
