// TImage: shows one picture, plainly, stretched, or centred; transparent where the picture is.
#pragma once

#include <functional>
#include <memory>

#include "platform/win32/app/ChildWindow.h"
#include "platform/win32/app/Picture.h"

namespace quellox {

class ImageControl : public ChildWindow {
 public:
  const wchar_t* KindName() const override { return L"TImage"; }

  void SetPicture(std::shared_ptr<const Picture> picture);
  bool Stretch = false;
  bool Proportional = false;
  bool Center = false;

  // Mouse handlers (the rule editor's crosshair); none on the main window's pictures.
  std::function<void(UINT message)> OnMouse;

 protected:
  void Paint(HDC dc, const RECT& client) override;
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  std::shared_ptr<const Picture> picture_;
};

}  // namespace quellox
