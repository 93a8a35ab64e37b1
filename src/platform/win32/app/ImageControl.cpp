/*
 * Paints one shared picture in the rectangle that ImageRect derives from the picture size, the
 * client size and the Stretch and Proportional flags, and hands mouse button messages to OnMouse
 * when it is set.
 */
#include "platform/win32/app/ImageControl.h"

#include "ui/ImageRect.h"

namespace quellox {

void ImageControl::SetPicture(std::shared_ptr<const Picture> picture) {
  picture_ = std::move(picture);
  Invalidate();
}

void ImageControl::Paint(HDC dc, const RECT& client) {
  if (!picture_) return;
  const Size pictureSize{picture_->Width(), picture_->Height()};
  const Size clientSize{client.right, client.bottom};
  Rect r = ImageRect(pictureSize, clientSize, Stretch, Proportional);
  // Drops the position but keeps the size: 10,20,110,70 becomes 0,0,100,50.
  if (!Center) {
    // An image that is not centred keeps its picture at the top-left corner.
    r = Rect{0, 0, r.Right - r.Left, r.Bottom - r.Top};
  }
  picture_->Draw(dc, RECT{r.Left, r.Top, r.Right, r.Bottom});
}

LRESULT ImageControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // With a handler set, these messages end here and ChildWindow does not get them.
  if (OnMouse) {
    switch (message) {
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
      case WM_CAPTURECHANGED:
        OnMouse(message);
        return 0;
      default:
        break;
    }
  }
  return ChildWindow::OnMessage(message, wParam, lParam);
}

}  // namespace quellox
