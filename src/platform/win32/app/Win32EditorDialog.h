// The real rule editor "TFrmNewItem": a fixed dialog with the controls of its table
// (EditorControls.def) and the crosshair picker. It shows what TFrmNewItem tells it and
// reports every event through EditorViewEvents, which TFrmNewItem implements.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/win32/adapters/WindowsApi.h"
#include "platform/win32/app/ControlTable.h"
#include "platform/win32/app/Picture.h"
#include "platform/win32/app/Window.h"
#include "ports/EditorView.h"
#include "system/ErrorReport.h"

namespace quellox {

class ImageControl;

inline constexpr const wchar_t* kEditorWindowClassName = L"TFrmNewItem";
// The client area.
inline constexpr int kEditorWidth = 477;
inline constexpr int kEditorHeight = 339;

class Win32EditorDialog final : public Window, public EditorView {
 public:
  Win32EditorDialog() = default;
  Win32EditorDialog(const Win32EditorDialog&) = delete;
  Win32EditorDialog& operator=(const Win32EditorDialog&) = delete;

  // Creates the hidden dialog owned by the main window, reporting to editor from the
  // first message on, and what its handlers throw to errors: the main window's report, so
  // the two never stack boxes and every error gets its log line. Throws with the reason
  // when it cannot be made. The dialog must be destroyed before editor and errors go away.
  void Create(HWND owner, EditorViewEvents& editor, ErrorReport& errors);

  // EditorView.
  WindowHandle Handle() override { return reinterpret_cast<WindowHandle>(Hwnd()); }
  std::string Text(EditorControl control) override;
  void SetText(EditorControl control, const std::string& text) override;
  bool IsChecked(EditorControl control) override;
  void SetChecked(EditorControl control, bool checked) override;
  void SetEnabled(EditorControl control, bool enabled) override;
  bool IsEnabled(EditorControl control) override;
  void ShowFocusBitmap(const std::string& bitmapResource) override;
  void EnableFocusTimer(bool enabled) override;
  bool IsFocusTimerEnabled() override { return focusTimerOn_; }
  void EnablePreviewTimer(bool enabled) override;
  bool ShowModal() override;
  void EndModalOk() override;

 private:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void ShowError(const std::string& text) override { errors_->Escaped(kEditorWindowName, text); }
  void Destroyed() override { modalRunning_ = false; }
  void OnFocusMouse(UINT message);
  template <typename Call>
  void Guard(Call&& call) {
    Guarded([&] { call(*editor_); });
  }
  std::function<void()> On(void (EditorViewEvents::*handler)());
  HWND ControlWindow(EditorControl control) const { return controls_.Find(ViewOf(control)); }

  static constexpr const char* kEditorWindowName = "TFrmNewItem";
  EditorViewEvents* editor_ = nullptr;  // set before the dialog exists
  ErrorReport* errors_ = nullptr;       // the same
  ImageControl* focusImage_ = nullptr;  // imgFocus
  std::map<std::string, std::shared_ptr<const Picture>> bitmaps_;
  ControlSet controls_;
  bool focusTimerOn_ = false;
  bool capturing_ = false;
  bool modalRunning_ = false;
  bool modalOk_ = false;
};

}  // namespace quellox
