/*
 * Gives windows that hold other controls their class name, painting and message routing. Create
 * stores the look and then makes the window; painting reads that look back, first as a plain fill,
 * then as the bevel or the group box frame. What the children report goes from OnMessage straight
 * to the root window, and other messages go on to ChildWindow.
 */
#include "platform/win32/app/ContainerControl.h"

#include <vector>

#include "platform/win32/app/GdiHandles.h"

namespace quellox {

const wchar_t* ContainerControl::KindName() const {
  switch (kind_) {
    case ContainerKind::Panel:
      return L"TPanel";
    case ContainerKind::GroupBox:
      return L"TGroupBox";
    case ContainerKind::TabSheet:
      return L"TTabSheet";
  }
  return L"TPanel";
}

void ContainerControl::Create(HWND parent, int id, RECT bounds, const std::wstring& text, COLORREF background,
                              bool raisedBevel, HFONT font, bool visible) {
  background_ = background;
  raisedBevel_ = raisedBevel;
  font_ = font;
  CreateChild(parent, text, id, bounds, visible ? WS_VISIBLE : 0, WS_EX_CONTROLPARENT);
}

void ContainerControl::PaintBackground(HDC dc, const RECT& client) {
  UniqueBrush brush(::CreateSolidBrush(background_));
  ::FillRect(dc, &client, brush.Get());
}

void ContainerControl::Paint(HDC dc, const RECT& client) {
  if (raisedBevel_) {
    RECT r = client;
    ::DrawEdge(dc, &r, BDR_RAISEDOUTER, BF_RECT);
  }
  if (kind_ != ContainerKind::GroupBox) return;
  std::vector<wchar_t> text(static_cast<size_t>(::GetWindowTextLengthW(Hwnd())) + 1);
  ::GetWindowTextW(Hwnd(), text.data(), static_cast<int>(text.size()));
  SelectedObject font(dc, font_ ? static_cast<HGDIOBJ>(font_) : ::GetStockObject(DEFAULT_GUI_FONT));
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()) - 1, &extent);
  RECT frame = client;
  // The frame's top line runs through the middle of the caption: text 16 high puts it at 8.
  frame.top = extent.cy / 2;
  ::DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  // Covers the frame line behind the text with 2 pixels to spare on each side: text 50 wide runs
  // from 10 to 60 on a patch from 8 to 62.
  RECT caption{8, 0, 8 + extent.cx + 4, extent.cy};
  UniqueBrush brush(::CreateSolidBrush(background_));
  ::FillRect(dc, &caption, brush.Get());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  ::TextOutW(dc, 10, 0, text.data(), static_cast<int>(text.size()) - 1);
}

LRESULT ContainerControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // The form handles its controls' notifications wherever they sit.
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_CONTEXTMENU:
      // Sent, not posted: the child waits for the answer, such as the brush for a WM_CTLCOLOR
      // message, and lParam may point to data that lives only during the call.
      return ::SendMessageW(::GetAncestor(Hwnd(), GA_ROOT), message, wParam, lParam);
    default:
      break;
  }
  return ChildWindow::OnMessage(message, wParam, lParam);
}

}  // namespace quellox
