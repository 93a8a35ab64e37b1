// Base of the program's own child controls: one window class per control kind (named
// after the kind, so a test driver finds them), painting over the parent's background,
// and dragging the form when the form asks for it.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/adapters/WindowsApi.h"
#include "platform/win32/app/Window.h"

namespace quellox {

// Paints what the parent shows behind child (its background, without its children).
void PaintParentBackground(HWND child, HDC dc);

class ChildWindow : public Window {
 public:
  void CreateChild(HWND parent, const std::wstring& text, int id, RECT bounds, DWORD style = 0, DWORD exStyle = 0);

  // The toolkit kind this control stands for; also its window class name.
  virtual const wchar_t* KindName() const = 0;
  virtual bool HasClickHandler() const { return false; }
  // Set by the form's drag switch: any mouse button pressed here moves the form.
  void SetMovesForm(bool on) { movesForm_ = on; }
  bool MovesForm() const { return movesForm_; }

  void SetCursor(HCURSOR cursor) { cursor_ = cursor; }
  void Invalidate() const;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Draws the control over the background that PaintBackground left.
  virtual void Paint(HDC /*dc*/, const RECT& /*client*/) {}
  // Transparent by default: shows the parent through.
  virtual void PaintBackground(HDC dc, const RECT& /*client*/) { PaintParentBackground(Hwnd(), dc); }
  // Runs a click or event handler; what it throws reaches the guard of the window base.
  static void Fire(const std::function<void()>& handler) {
    if (handler) handler();
  }
  // A control that takes clicks (labels and links): the left button pressed on it, which
  // takes the capture, and released over it.
  virtual bool TakesClicks() const { return false; }
  virtual void Clicked() {}
  // A control with a tab stop is pressed by the keyboard as a button is: Space down and
  // up, or Enter. KeyUp(false) when the press is abandoned (the focus went elsewhere).
  virtual void KeyDown() {}
  virtual void KeyUp(bool click) {
    if (click && TakesClicks()) Clicked();
  }

 private:
  void PaintBuffered(HDC target);

  bool TakesKeys() const;
  // The dotted focus rectangle, unless the window hides keyboard cues (mouse use).
  void PaintFocus(HDC dc, const RECT& client);

  HCURSOR cursor_ = nullptr;
  bool movesForm_ = false;
  bool pressed_ = false;
  bool keyPressed_ = false;
};

// Tracks mouse enter and leave for a control, also while it holds the capture.
class HoverTracker {
 public:
  // Both return true when the state changed.
  bool OnMove(HWND hwnd, LPARAM lParam);
  bool OnLeave();
  bool Inside() const { return inside_; }

 private:
  bool inside_ = false;
  bool tracking_ = false;
};

bool PointInClient(HWND hwnd, LPARAM lParam);

}  // namespace quellox
