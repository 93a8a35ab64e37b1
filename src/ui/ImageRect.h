// Where a picture lands in a control's client area (Stretch / Proportional, always centred).
#pragma once

#include "ports/Types.h"

namespace quellox {

struct Size {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// picture: the picture's size; client: the control's client size.
Rect ImageRect(Size picture, Size client, bool stretch, bool proportional);

}  // namespace quellox
