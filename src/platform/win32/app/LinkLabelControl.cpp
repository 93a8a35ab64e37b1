/*
 * Draws a one-line link whose colour depends on the pointer being over it. Mouse moves and leaves
 * go to hover_, which says when a repaint is due, and Paint then asks it for the colour; other
 * messages go on to ChildWindow.
 */
#include "platform/win32/app/LinkLabelControl.h"

#include <vector>

#include "platform/win32/app/GdiHandles.h"

namespace quellox {

void LinkLabelControl::Create(HWND parent, int id, RECT bounds, const std::wstring& text, HFONT font, COLORREF color,
                              COLORREF activeColor) {
  font_ = font;
  color_ = color;
  activeColor_ = activeColor;
  SetCursor(::LoadCursorW(nullptr, IDC_HAND));
  CreateChild(parent, text, id, bounds, WS_VISIBLE);
}

void LinkLabelControl::Paint(HDC dc, const RECT& client) {
  // The extra zeroed element keeps the text terminated even when it is empty, as DrawTextW needs
  // with a length of -1.
  std::vector<wchar_t> text(static_cast<size_t>(::GetWindowTextLengthW(Hwnd())) + 1);
  ::GetWindowTextW(Hwnd(), text.data(), static_cast<int>(text.size()));
  SelectedObject font(dc, font_);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, hover_.Inside() ? activeColor_ : color_);
  RECT r = client;
  ::DrawTextW(dc, text.data(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOCLIP);
}

LRESULT LinkLabelControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE:
      // Repaints only when the tracker returns true, not on every move.
      if (hover_.OnMove(Hwnd(), lParam)) Invalidate();
      return 0;
    case WM_MOUSELEAVE:
      if (hover_.OnLeave()) Invalidate();
      return 0;
    default:
      break;
  }
  return ChildWindow::OnMessage(message, wParam, lParam);
}

}  // namespace quellox
