// What the two picture buttons (TImgBtn, TTextImageButton) share: hover tracking, the
// capture while the left button is down, and the click when it comes up over the button.
// Each kind keeps its own looks and state.
#pragma once

#include <functional>

#include "platform/win32/app/ChildWindow.h"

namespace quellox {

class PictureButton : public ChildWindow {
 public:
  bool HasClickHandler() const override { return static_cast<bool>(OnClick); }

  std::function<void()> OnClick;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  virtual void Hover(bool inside) = 0;
  virtual void Press() = 0;
  // Whether a release over the button clicks it.
  virtual bool Clickable() { return true; }
  virtual void Release() = 0;
  // Shows the look the state now asks for.
  virtual void ShowLook() = 0;
  // Space or Enter: the pressed look, then the click, as the left button gives them.
  void KeyDown() override;
  void KeyUp(bool click) override;

 private:
  HoverTracker hover_;
  bool captured_ = false;
};

}  // namespace quellox
