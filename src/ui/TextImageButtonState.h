// The looks and paint layout of the TTextImageButton picture button with optional
// small icon and caption. The Win32 control measures texts and draws what this says.
#pragma once

#include "ports/Types.h"
#include "ui/ImageRect.h"

namespace quellox {

enum class TextImageLook { None, Bitmap, BitmapOver, BitmapDown };

// Which looks hold a picture (width greater than 0).
struct TextImagePictures {
  bool Bitmap = false;
  bool BitmapOver = false;
  bool BitmapDown = false;
  bool BitmapDisabled = false;
};

enum class MouseButton { Left, Right, Middle };

class TextImageButtonState {
 public:
  explicit TextImageButtonState(TextImagePictures pictures);

  // The look copied into CurrentPicture; None until the first paint or Bitmap setter.
  TextImageLook Current() const { return current_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

  void MouseEnter();
  void MouseLeave();
  // Each returns whether OnMouseDown / OnMouseUp / OnClick fires.
  bool MouseDown(MouseButton button);
  // Call after Click: the click handler runs before the hover look comes back.
  bool MouseUp(MouseButton button);
  bool Click() const { return enabled_; }
  // Paint step 1: an empty current picture becomes Bitmap.
  void BeforePaint();

 private:
  TextImagePictures pictures_;
  TextImageLook current_ = TextImageLook::None;
  bool enabled_ = true;
};

struct TextImagePaintInput {
  Size Control;
  bool Enabled = true;
  bool HasDisabledPicture = false;
  Size Current;   // CurrentPicture
  Size Disabled;  // BitmapDisabled
  Size Icon;      // aSmallIcon; width 0 when none
  Size Caption;   // the caption's extent in the control's font; 0 x 0 when empty
  bool Stretch = false;
  bool Proportional = false;
};

struct TextImagePaintPlan {
  bool DrawDisabledPicture = false;  // drawn unscaled at 0,0 instead of the current look
  Size Control;                      // the control's size after painting (the disabled picture's)
  Rect Image;                        // where the current look is drawn, scaled
  bool DrawIcon = false;
  Point IconAt;
  bool CaptionGrey = false;  // button-shadow colour
  Rect CaptionRect;          // single line, centred, not clipped
};

TextImagePaintPlan PlanTextImagePaint(const TextImagePaintInput& in);

}  // namespace quellox
