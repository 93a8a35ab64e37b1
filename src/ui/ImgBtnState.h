// The looks of the TImgBtn picture button: normal, hover, pressed, disabled, flashing.
// The Win32 control feeds it mouse events and paints whatever look it says is shown.
#pragma once

namespace quellox {

enum class ImgBtnLook { Pic, PicUp, PicDown, PicDisabled };

// Which looks hold a picture (width greater than 0).
struct ImgBtnPictures {
  bool Pic = false;
  bool PicUp = false;
  bool PicDown = false;
  bool PicDisabled = false;
};

class ImgBtnState {
 public:
  explicit ImgBtnState(ImgBtnPictures pictures) : pictures_(pictures) {}

  ImgBtnLook Shown() const { return shown_; }
  bool MouseInside() const { return mouseInside_; }
  bool Pressed() const { return pressed_; }
  int FlashCount() const { return flashCount_; }

  bool Supported = true;
  // While on, the control's 500 ms timer calls FlashTick.
  bool Flashed = false;

  // Each returns whether the matching published event (OnMouseEnter, ...) fires.
  bool MouseEnter();
  bool MouseLeave();
  bool LeftButtonDown();
  // Call after the click has fired: the click comes before the hover look returns.
  bool LeftButtonUp();
  void SetEnabled(bool enabled);
  void FlashTick();

 private:
  ImgBtnPictures pictures_;
  ImgBtnLook shown_ = ImgBtnLook::Pic;
  bool mouseInside_ = false;
  bool pressed_ = false;
  int flashCount_ = 0;
};

}  // namespace quellox
