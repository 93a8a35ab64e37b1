// TImgBtn: the picture button of the title area (close, minimize). Its looks follow
// ImgBtnState; this window only paints the shown look and forwards the mouse.
#pragma once

#include <functional>
#include <memory>

#include "platform/win32/app/ChildWindow.h"
#include "platform/win32/app/Picture.h"
#include "ui/ImgBtnState.h"

namespace quellox {

struct ImgBtnLooks {
  std::shared_ptr<const Picture> Pic;
  std::shared_ptr<const Picture> PicUp;
  std::shared_ptr<const Picture> PicDown;
  std::shared_ptr<const Picture> PicDisabled;
};

class ImgBtnControl : public ChildWindow {
 public:
  explicit ImgBtnControl(ImgBtnLooks looks);
  const wchar_t* KindName() const override { return L"TImgBtn"; }
  bool HasClickHandler() const override { return static_cast<bool>(OnClick); }

  void Create(HWND parent, int id, int x, int y, const std::wstring& name, bool visible);
  void SetEnabled(bool enabled);
  void SetFlashed(bool flashed);
  ImgBtnState& State() { return state_; }

  std::function<void()> OnClick;

 protected:
  void Paint(HDC dc, const RECT& client) override;
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  const std::shared_ptr<const Picture>& ShownPicture() const;
  // AutoSize: the control takes the size of the look it shows.
  void ShowLook();

  ImgBtnLooks looks_;
  ImgBtnState state_;
  HoverTracker hover_;
  bool captured_ = false;
};

}  // namespace quellox
