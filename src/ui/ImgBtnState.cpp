/*
 * Works out which look a picture button shows from mouse, enabling and timer events. The mouse
 * methods change nothing and return false while Supported is off. The inside and pressed flags
 * outlive each event, so entering with the button still held shows PicDown.
 */
#include "ui/ImgBtnState.h"

namespace quellox {

bool ImgBtnState::MouseEnter() {
  if (!Supported) return false;
  mouseInside_ = true;
  // The test is on Pic, not PicUp: a button without a normal look never changes on hover.
  if (pictures_.Pic) shown_ = pressed_ ? ImgBtnLook::PicDown : ImgBtnLook::PicUp;
  return true;
}

bool ImgBtnState::MouseLeave() {
  if (!Supported) return false;
  mouseInside_ = false;
  if (pictures_.Pic) shown_ = ImgBtnLook::Pic;
  return true;
}

bool ImgBtnState::LeftButtonDown() {
  if (!Supported) return false;
  pressed_ = true;
  if (mouseInside_ && pictures_.PicDown) shown_ = ImgBtnLook::PicDown;
  return true;
}

bool ImgBtnState::LeftButtonUp() {
  if (!Supported) return false;
  pressed_ = false;
  if (mouseInside_ && pictures_.PicUp) shown_ = ImgBtnLook::PicUp;
  return true;
}

void ImgBtnState::SetEnabled(bool enabled) {
  shown_ = !enabled && pictures_.PicDisabled ? ImgBtnLook::PicDisabled : ImgBtnLook::Pic;
  // Hover and press are forgotten, so a press changes the look only after a new MouseEnter.
  pressed_ = false;
  mouseInside_ = false;
}

void ImgBtnState::FlashTick() {
  // A held button keeps its look, and the count stands still.
  if (pressed_) return;
  ++flashCount_;
  shown_ = flashCount_ % 2 != 0 ? ImgBtnLook::PicUp : ImgBtnLook::PicDown;
}

}  // namespace quellox
