/*
 * Scales a picture to the client area as the two flags ask, then centres it.
 */
#include "ui/ImageRect.h"

namespace quellox {

Rect ImageRect(Size picture, Size client, bool stretch, bool proportional) {
  int w = picture.Width;
  int h = picture.Height;
  const int cw = client.Width;
  const int ch = client.Height;
  // A proportional picture is only ever shrunk here, never enlarged, unless Stretch is on too.
  if (stretch || (proportional && (w > cw || h > ch))) {
    // The size tests also keep the ratio from dividing by zero.
    if (proportional && w > 0 && h > 0) {
      const double ratio = static_cast<double>(w) / h;
      if (w > h) {
        w = cw;
        h = static_cast<int>(cw / ratio);
        // Fitting the longer side may still overflow the other: 200 x 100 in 100 x 40 first gives
        // 100 x 50, then 80 x 40.
        if (h > ch) {
          h = ch;
          w = static_cast<int>(ch * ratio);
        }
      } else {
        h = ch;
        w = static_cast<int>(ch * ratio);
        if (w > cw) {
          w = cw;
          h = static_cast<int>(cw / ratio);
        }
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  const int left = (cw - w) / 2;
  const int top = (ch - h) / 2;
  return Rect{left, top, left + w, top + h};
}

}  // namespace quellox
