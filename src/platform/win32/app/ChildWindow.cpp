/*
 * Base behaviour for custom-drawn child controls: buffered painting, focus display, and mouse and
 * keyboard presses turned into calls on the derived control. OnMessage is the centre; a left click
 * ends in Clicked, while Space and Enter go through KeyDown and KeyUp, whose argument tells a
 * completed press from a cancelled one. The pressed_ and keyPressed_ flags carry a press from its
 * start to its end. PaintParentBackground and HoverTracker are separate helpers for see-through
 * backgrounds and hover state.
 */
#include "platform/win32/app/ChildWindow.h"

#include <windowsx.h>

#include "platform/win32/app/GdiHandles.h"
#include "ui/DragRules.h"

namespace quellox {

// Has the parent draw itself into the child's DC, shifted so the right part lands there. For a
// child at (20, 30) in its parent the origin moves by (-20, -30), which puts the parent's pixel
// (20, 30) at the child's (0, 0). The old origin is put back because the caller goes on drawing
// with the same DC.
void PaintParentBackground(HWND child, HDC dc) {
  HWND parent = ::GetParent(child);
  if (!parent) return;
  POINT origin{0, 0};
  ::MapWindowPoints(child, parent, &origin, 1);
  POINT old{};
  ::OffsetViewportOrgEx(dc, -origin.x, -origin.y, &old);
  ::SendMessageW(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  ::SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

bool PointInClient(HWND hwnd, LPARAM lParam) {
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  return ::PtInRect(&client, p) != FALSE;
}

void ChildWindow::CreateChild(HWND parent, const std::wstring& text, int id, RECT bounds, DWORD style, DWORD exStyle) {
  // For a child window the menu parameter carries the control's id.
  CreateWindowOf(WindowClass{KindName()}, exStyle, text, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | style, bounds,
                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)));
}

void ChildWindow::Invalidate() const {
  if (Hwnd()) ::InvalidateRect(Hwnd(), nullptr, FALSE);
}

void ChildWindow::PaintBuffered(HDC target) {
  RECT client{};
  ::GetClientRect(Hwnd(), &client);
  // An empty client area needs no bitmap and has nothing to copy.
  if (client.right <= 0 || client.bottom <= 0) return;
  UniqueMemoryDc memory(::CreateCompatibleDC(target));
  UniqueBitmap buffer(::CreateCompatibleBitmap(target, client.right, client.bottom));
  // Declared last so that it is destroyed first: the bitmap must leave the DC before either is
  // deleted.
  SelectedObject selected(memory.Get(), buffer.Get());
  PaintBackground(memory.Get(), client);
  Paint(memory.Get(), client);
  PaintFocus(memory.Get(), client);
  ::BitBlt(target, 0, 0, client.right, client.bottom, memory.Get(), 0, 0, SRCCOPY);
}

bool ChildWindow::TakesKeys() const { return Hwnd() && (::GetWindowLongPtrW(Hwnd(), GWL_STYLE) & WS_TABSTOP) != 0; }

void ChildWindow::PaintFocus(HDC dc, const RECT& client) {
  if (!TakesKeys() || ::GetFocus() != Hwnd()) return;
  // Windows hides focus rectangles until the keyboard is used; the window's UI state says whether
  // that applies now.
  if (::SendMessageW(Hwnd(), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) return;
  RECT r = client;
  ::InflateRect(&r, -1, -1);
  ::SetTextColor(dc, RGB(0, 0, 0));
  ::SetBkColor(dc, RGB(255, 255, 255));
  ::DrawFocusRect(dc, &r);
}

LRESULT ChildWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFOCUS:
      Invalidate();
      return 0;
    case WM_KILLFOCUS:
      // Losing the focus while Space is down means its release goes elsewhere, so the press is
      // ended here as cancelled.
      if (keyPressed_) {
        keyPressed_ = false;
        KeyUp(false);
      }
      Invalidate();
      return 0;
    case WM_UPDATEUISTATE: {
      // The window keeps the state; a focus rectangle follows it. Only a control that
      // can have the focus repaints: this reaches every control of the window at once.
      const LRESULT result = ::DefWindowProcW(Hwnd(), message, wParam, lParam);
      if (TakesKeys()) Invalidate();
      return result;
    }
    case WM_GETDLGCODE: {
      if (!TakesKeys()) break;
      // The arrows do nothing here (the dialog manager would move the focus to a label);
      // Enter presses this control instead of the window's default.
      const auto* msg = reinterpret_cast<const MSG*>(lParam);
      // The dialog manager also asks without a message at hand, and lParam is null then.
      const bool enter = msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN;
      return DLGC_WANTARROWS | (enter ? DLGC_WANTMESSAGE : 0);
    }
    case WM_KEYDOWN:
      if (!TakesKeys()) break;
      if (wParam == VK_SPACE) {
        // Bit 30 is set when the key was already down. This drops auto-repeat, and also a Space
        // that was held before the focus arrived here.
        if (!keyPressed_ && !(lParam & (1 << 30))) {
          keyPressed_ = true;
          KeyDown();
        }
        return 0;
      }
      if (wParam == VK_RETURN) {
        // Enter presses and releases in one step, so keyPressed_ stays out of it and a later
        // key-up has nothing to finish.
        KeyDown();
        KeyUp(true);
        return 0;
      }
      break;
    case WM_KEYUP:
      // Only a Space press that began in this control counts; one already cancelled by losing the
      // focus does not fire.
      if (wParam == VK_SPACE && keyPressed_) {
        keyPressed_ = false;
        KeyUp(true);
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      // Reports the background as erased, since PaintBuffered covers the whole client area;
      // erasing first would flicker.
      return 1;
    case WM_PAINT: {
      PaintScope paint(Hwnd());
      PaintBuffered(paint.Dc());
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client{};
      ::GetClientRect(Hwnd(), &client);
      // Draws straight into the caller's DC and leaves out the focus rectangle, which belongs only
      // to the control's own painting.
      PaintBackground(reinterpret_cast<HDC>(wParam), client);
      Paint(reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT && cursor_) {
        ::SetCursor(cursor_);
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // A form that drags by its controls takes the press, click handler or not.
      if (movesForm_) {
        ::ReleaseCapture();
        ::SendMessageW(::GetAncestor(Hwnd(), GA_ROOT), WM_SYSCOMMAND, kScDragMove, 0);
        return 0;
      }
      if (message == WM_LBUTTONDOWN && TakesClicks()) {
        pressed_ = true;
        ::SetCapture(Hwnd());
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (pressed_) {
        pressed_ = false;
        ::ReleaseCapture();
        // Letting go outside the control cancels the click. The flag and the capture are cleared
        // before this call, so the handler starts with the press finished.
        if (PointInClient(Hwnd(), lParam)) Clicked();
        return 0;
      }
      break;
    default:
      break;
  }
  return ::DefWindowProcW(Hwnd(), message, wParam, lParam);
}

// True only when the pointer crossed the edge, so the caller can repaint on a change instead of on
// every move. Moves at inside, inside, outside give true, false, true when starting from outside.
bool HoverTracker::OnMove(HWND hwnd, LPARAM lParam) {
  if (!tracking_) {
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
    tracking_ = ::TrackMouseEvent(&track) != FALSE;
  }
  // While the control holds the capture, moves arrive from outside it too.
  const bool inside = PointInClient(hwnd, lParam);
  if (inside == inside_) return false;
  inside_ = inside;
  return true;
}

bool HoverTracker::OnLeave() {
  // A leave request is used up once it is delivered, so the next move has to ask for a new one.
  tracking_ = false;
  // With the capture held, OnMove may already have reported the exit; it is not reported twice.
  if (!inside_) return false;
  inside_ = false;
  return true;
}

}  // namespace quellox
