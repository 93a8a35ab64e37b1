// TImgBtn: the picture button of the title area (close, minimize). Its looks follow
// ImgBtnState; this window only paints the shown look and forwards the mouse.
#pragma once

#include <memory>

#include "platform/win32/app/Picture.h"
#include "platform/win32/app/PictureButton.h"
#include "ui/ImgBtnState.h"

namespace quellox {

struct ImgBtnLooks {
  std::shared_ptr<const Picture> Pic;
  std::shared_ptr<const Picture> PicUp;
  std::shared_ptr<const Picture> PicDown;
  std::shared_ptr<const Picture> PicDisabled;
};

class ImgBtnControl final : public PictureButton {
 public:
  explicit ImgBtnControl(ImgBtnLooks looks);
  const wchar_t* KindName() const override { return L"TImgBtn"; }

  void Create(HWND parent, int id, int x, int y, const std::wstring& name, bool visible);
  ImgBtnState& State() { return state_; }

 protected:
  void Paint(HDC dc, const RECT& client) override;
  void Hover(bool inside) override { inside ? state_.MouseEnter() : state_.MouseLeave(); }
  void Press() override { state_.LeftButtonDown(); }
  void Release() override { state_.LeftButtonUp(); }
  // AutoSize: the control takes the size of the look it shows.
  void ShowLook() override;

 private:
  const std::shared_ptr<const Picture>& ShownPicture() const;

  ImgBtnLooks looks_;
  ImgBtnState state_;
};

}  // namespace quellox
