/*
 * Turns mouse and key input into calls on the derived button: each change goes through Hover,
 * Press or Release first, and ShowLook then displays the result. A mouse click needs a press that
 * began on this button, which captured_ records.
 */
#include "platform/win32/app/PictureButton.h"

namespace quellox {

void PictureButton::KeyDown() {
  Press();
  ShowLook();
}

void PictureButton::KeyUp(bool click) {
  if (click && Clickable()) Fire(OnClick);
  Release();
  ShowLook();
}

LRESULT PictureButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE:
      if (hover_.OnMove(Hwnd(), lParam)) {
        Hover(hover_.Inside());
        ShowLook();
      }
      return 0;
    case WM_MOUSELEAVE:
      if (hover_.OnLeave()) {
        Hover(false);
        ShowLook();
      }
      return 0;
    case WM_LBUTTONDOWN:
      // Leaves the press to ChildWindow; captured_ stays false, so a button-up that arrives here
      // is ignored.
      if (MovesForm()) break;
      captured_ = true;
      ::SetCapture(Hwnd());
      Press();
      ShowLook();
      return 0;
    case WM_LBUTTONUP:
      if (!captured_) return 0;
      captured_ = false;
      ::ReleaseCapture();
      // The click comes first; the hover look returns after it, even on a hidden button.
      if (PointInClient(Hwnd(), lParam) && Clickable()) Fire(OnClick);
      Release();
      ShowLook();
      return 0;
    case WM_CAPTURECHANGED:
      captured_ = false;
      return 0;
    default:
      break;
  }
  return ChildWindow::OnMessage(message, wParam, lParam);
}

}  // namespace quellox
