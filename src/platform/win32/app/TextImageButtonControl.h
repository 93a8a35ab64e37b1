// TTextImageButton: a picture button with an optional small icon and caption. Looks and
// layout come from TextImageButtonState; this window measures, paints and forwards the mouse.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/win32/app/Picture.h"
#include "platform/win32/app/PictureButton.h"
#include "ui/TextImageButtonState.h"

namespace quellox {

struct TextImageLooks {
  std::shared_ptr<const Picture> Bitmap;
  std::shared_ptr<const Picture> BitmapOver;
  std::shared_ptr<const Picture> BitmapDown;
  std::shared_ptr<const Picture> BitmapDisabled;
  std::shared_ptr<const Picture> SmallIcon;
};

class TextImageButtonControl final : public PictureButton {
 public:
  explicit TextImageButtonControl(TextImageLooks looks);
  const wchar_t* KindName() const override { return L"TTextImageButton"; }

  // text: the caption, or for a picture-only button its name (not drawn).
  void Create(HWND parent, int id, RECT bounds, const std::wstring& text, bool drawCaption, bool visible,
              HFONT font = nullptr, COLORREF fontColor = 0);
  TextImageButtonState& State() { return state_; }

  bool Stretch = false;
  bool Proportional = false;

 protected:
  void Paint(HDC dc, const RECT& client) override;
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Hover(bool inside) override { inside ? state_.MouseEnter() : state_.MouseLeave(); }
  void Press() override { state_.MouseDown(MouseButton::Left); }
  bool Clickable() override { return state_.Click(); }
  void Release() override { state_.MouseUp(MouseButton::Left); }
  // The control takes the size of the look it shows, and repaints at once.
  void ShowLook() override;

 private:
  const std::shared_ptr<const Picture>& CurrentPicture() const;

  TextImageLooks looks_;
  TextImageButtonState state_;
  bool drawCaption_ = false;
  HFONT font_ = nullptr;
  COLORREF fontColor_ = 0;
};

}  // namespace quellox
