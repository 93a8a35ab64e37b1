// A picture of the program's resources as a 32-bit premultiplied DIB, drawn with alpha.
#pragma once

#include <memory>
#include <string>

#include "platform/win32/app/GdiHandles.h"

namespace quellox {

class Picture {
 public:
  Picture() = default;

  // The PNG resource of this name (type "PNG"); throws when missing or undecodable.
  static std::shared_ptr<const Picture> FromPng(const std::wstring& name);
  // The bitmap resource of this name; throws when missing.
  static std::shared_ptr<const Picture> FromBitmap(const std::wstring& name);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ <= 0; }

  // Scaled into dest, blending by the picture's alpha.
  void Draw(HDC dc, const RECT& dest) const;
  void Draw(HDC dc, int x, int y) const { Draw(dc, RECT{x, y, x + width_, y + height_}); }

 private:
  UniqueBitmap bitmap_;
  int width_ = 0;
  int height_ = 0;
};

// 0 when p is null.
inline int PictureWidth(const std::shared_ptr<const Picture>& p) { return p ? p->Width() : 0; }
inline int PictureHeight(const std::shared_ptr<const Picture>& p) { return p ? p->Height() : 0; }

}  // namespace quellox
