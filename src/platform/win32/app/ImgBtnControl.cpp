/*
 * Connects state_, which decides the look, with the four pictures that can show it. The state
 * learns at construction which pictures exist. PictureButton passes input to it and then calls
 * ShowLook, which fits the window to the picture and repaints at once.
 */
#include "platform/win32/app/ImgBtnControl.h"

namespace quellox {

namespace {
ImgBtnPictures Present(const ImgBtnLooks& looks) {
  return ImgBtnPictures{PictureWidth(looks.Pic) > 0, PictureWidth(looks.PicUp) > 0, PictureWidth(looks.PicDown) > 0,
                        PictureWidth(looks.PicDisabled) > 0};
}
}  // namespace

// looks_ is declared before state_, so Present reads the filled member and not the moved-from
// parameter. Keep that order.
ImgBtnControl::ImgBtnControl(ImgBtnLooks looks) : looks_(std::move(looks)), state_(Present(looks_)) {}

void ImgBtnControl::Create(HWND parent, int id, int x, int y, const std::wstring& name, bool visible) {
  CreateChild(parent, name, id, RECT{x, y, x + PictureWidth(looks_.Pic), y + PictureHeight(looks_.Pic)},
              visible ? WS_VISIBLE : 0);
}

const std::shared_ptr<const Picture>& ImgBtnControl::ShownPicture() const {
  switch (state_.Shown()) {
    case ImgBtnLook::Pic:
      return looks_.Pic;
    case ImgBtnLook::PicUp:
      return looks_.PicUp;
    case ImgBtnLook::PicDown:
      return looks_.PicDown;
    case ImgBtnLook::PicDisabled:
      return looks_.PicDisabled;
  }
  return looks_.Pic;
}

void ImgBtnControl::ShowLook() {
  const auto& picture = ShownPicture();
  // A null or empty picture leaves the window at its last size instead of shrinking it to nothing.
  if (picture && !picture->Empty() && Hwnd()) {
    ::SetWindowPos(Hwnd(), nullptr, 0, 0, picture->Width(), picture->Height(),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (Hwnd()) {
    ::InvalidateRect(Hwnd(), nullptr, FALSE);
    ::UpdateWindow(Hwnd());
  }
}

void ImgBtnControl::Paint(HDC dc, const RECT& /*client*/) {
  if (const auto& picture = ShownPicture()) picture->Draw(dc, 0, 0);
}

}  // namespace quellox
