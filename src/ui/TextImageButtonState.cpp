/*
 * Picks the look of a picture button from mouse events and, separately, lays out one paint of it.
 * The event methods change the current look only while the button is enabled and the wanted
 * picture exists. PlanTextImagePaint keeps no state: it turns measured sizes into rectangles for
 * the picture, icon and caption.
 */
#include "ui/TextImageButtonState.h"

namespace quellox {

namespace {
// Left margin before the icon and the gap between icon and caption; Spacing is not used.
constexpr int kIconLeft = 10;
constexpr int kIconCaptionGap = 6;
}  // namespace

TextImageButtonState::TextImageButtonState(TextImagePictures pictures) : pictures_(pictures) {
  if (pictures_.Bitmap) current_ = TextImageLook::Bitmap;
}

void TextImageButtonState::MouseEnter() {
  if (enabled_ && pictures_.BitmapOver) current_ = TextImageLook::BitmapOver;
}

void TextImageButtonState::MouseLeave() {
  if (enabled_ && pictures_.Bitmap) current_ = TextImageLook::Bitmap;
}

bool TextImageButtonState::MouseDown(MouseButton button) {
  if (button != MouseButton::Left || !enabled_) return false;
  // A missing picture only leaves the look as it was; the event is still reported.
  if (pictures_.BitmapDown) current_ = TextImageLook::BitmapDown;
  return true;
}

bool TextImageButtonState::MouseUp(MouseButton button) {
  if (button != MouseButton::Left || !enabled_) return false;
  if (pictures_.BitmapOver) current_ = TextImageLook::BitmapOver;
  return true;
}

void TextImageButtonState::BeforePaint() {
  if (current_ == TextImageLook::None) current_ = TextImageLook::Bitmap;
}

TextImagePaintPlan PlanTextImagePaint(const TextImagePaintInput& in) {
  TextImagePaintPlan plan;
  plan.Control = in.Control;
  const bool hasIcon = in.Icon.Width != 0;
  if (in.Enabled || !in.HasDisabledPicture) {
    plan.Image = ImageRect(in.Current, in.Control, in.Stretch, in.Proportional);
    if (hasIcon) {
      // From the picture's height, not the control's.
      int y = (in.Current.Height - in.Icon.Height) / 2 + 1;
      // An icon taller than the picture starts at the top edge instead of above it.
      if (y < 0) y = 0;
      plan.DrawIcon = true;
      plan.IconAt = Point{kIconLeft, y};
    }
  } else {
    plan.DrawDisabledPicture = true;
    // The caption below is centred in this size, so it must be set first.
    plan.Control = in.Disabled;
  }
  plan.CaptionGrey = !in.Enabled;
  const int top = (plan.Control.Height - in.Caption.Height) / 2;
  int left = (plan.Control.Width - in.Caption.Width) / 2;
  // The caption gives up centring rather than run into the icon: a 16 wide icon keeps it at 32 or
  // further right.
  if (hasIcon && left < in.Icon.Width + kIconLeft + kIconCaptionGap) left = in.Icon.Width + kIconLeft + kIconCaptionGap;
  plan.CaptionRect = Rect{left, top, left + in.Caption.Width, top + in.Caption.Height};
  return plan;
}

}  // namespace quellox
