/*
 * Loads pictures from the program's resources and draws them by their alpha. Both loaders fill the
 * same kind of 32-bit top-down DIB: FromPng lets WIC decode and premultiply the pixels, FromBitmap
 * blits them and then sets the alpha itself. Draw relies on that common form. COM must be
 * initialised on the calling thread before FromPng, and a failed load throws with the resource
 * name in the message.
 */
#include "platform/win32/app/Picture.h"

#include <wincodec.h>

#include <cstring>
#include <stdexcept>

#include "platform/win32/adapters/Utf16.h"

namespace quellox {

namespace {

HBITMAP CreateDib(int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  // At four bytes a pixel the rows need no padding, so both loaders can count on a stride of
  // exactly width * 4.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // The memory behind bits belongs to the bitmap: it is not freed separately and must not be used
  // once the handle is deleted.
  return ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

[[noreturn]] void Fail(const char* what, const std::wstring& name) {
  throw std::runtime_error(std::string(what) + ": " + ToUtf8(name));
}

}  // namespace

std::shared_ptr<const Picture> Picture::FromPng(const std::wstring& name) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC resource = ::FindResourceW(module, name.c_str(), L"PNG");
  HGLOBAL loaded = resource ? ::LoadResource(module, resource) : nullptr;
  // Each step runs only if the one before succeeded, so one null check covers a failed find, load
  // or lock. Resource memory stays valid while the module is loaded, which lets the stream below
  // read it in place.
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (!data) Fail("PNG resource not found", name);
  const DWORD size = ::SizeofResource(module, resource);

  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  UINT width = 0;
  UINT height = 0;
  // The chain stops at the first failure, so no call uses an interface that an earlier one did not
  // deliver. The converter's target format is premultiplied BGRA because AlphaBlend expects
  // premultiplied colours with AC_SRC_ALPHA.
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.Put()))) ||
      FAILED(factory->CreateStream(stream.Put())) ||
      FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), size)) ||
      FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad, decoder.Put())) ||
      FAILED(decoder->GetFrame(0, frame.Put())) || FAILED(factory->CreateFormatConverter(converter.Put())) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)) ||
      FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0) {
    Fail("PNG resource cannot be decoded", name);
  }
  auto picture = std::make_shared<Picture>();
  void* bits = nullptr;
  picture->bitmap_.Reset(CreateDib(static_cast<int>(width), static_cast<int>(height), &bits));
  // The null rectangle copies the whole image. A picture of 20 by 10 has a stride of 80 bytes and
  // a buffer of 800.
  if (!picture->bitmap_ ||
      FAILED(converter->CopyPixels(nullptr, width * 4, width * height * 4, static_cast<BYTE*>(bits)))) {
    Fail("PNG resource cannot be decoded", name);
  }
  picture->width_ = static_cast<int>(width);
  picture->height_ = static_cast<int>(height);
  return picture;
}

std::shared_ptr<const Picture> Picture::FromBitmap(const std::wstring& name) {
  // The zero sizes load the bitmap at its own size, and LR_CREATEDIBSECTION keeps its own colours
  // instead of mapping them to the display's.
  UniqueBitmap source(static_cast<HBITMAP>(
      ::LoadImageW(::GetModuleHandleW(nullptr), name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  if (!source) Fail("bitmap resource not found", name);
  BITMAP info{};
  ::GetObjectW(source.Get(), sizeof(info), &info);
  auto picture = std::make_shared<Picture>();
  void* bits = nullptr;
  picture->bitmap_.Reset(CreateDib(info.bmWidth, info.bmHeight, &bits));
  if (!picture->bitmap_) Fail("bitmap resource cannot be copied", name);
  UniqueMemoryDc from(::CreateCompatibleDC(nullptr));
  UniqueMemoryDc to(::CreateCompatibleDC(nullptr));
  {
    // The inner block puts the old bitmaps back before the DCs are deleted.
    SelectedObject a(from.Get(), source.Get());
    SelectedObject b(to.Get(), picture->bitmap_.Get());
    ::BitBlt(to.Get(), 0, 0, info.bmWidth, info.bmHeight, from.Get(), 0, 0, SRCCOPY);
  }
  ::GdiFlush();
  // A bitmap has no alpha: every pixel is opaque.
  auto* pixel = static_cast<unsigned char*>(bits);
  // Alpha is the last of a pixel's four bytes, so pixel 2 has it at offset 11. The flush has to
  // come before this loop, since GDI may still hold the blit in its batch and would then write
  // over the alpha.
  for (int i = 0; i < info.bmWidth * info.bmHeight; ++i) pixel[i * 4 + 3] = 255;
  picture->width_ = info.bmWidth;
  picture->height_ = info.bmHeight;
  return picture;
}

void Picture::Draw(HDC dc, const RECT& dest) const {
  if (Empty() || dest.right <= dest.left || dest.bottom <= dest.top) return;
  UniqueMemoryDc source(::CreateCompatibleDC(dc));
  SelectedObject selected(source.Get(), bitmap_.Get());
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  RECT part = dest;
  RECT clip{};
  const bool unscaled = dest.right - dest.left == width_ && dest.bottom - dest.top == height_;
  // Narrows part to what the clip box shows, and leaves when nothing is left. If dest spans x 100
  // to 200 and the clip box 150 to 300, part spans 150 to 200 and the source is read from x 50. If
  // the clip box cannot be read, part stays the whole of dest.
  if (unscaled && ::GetClipBox(dc, &clip) != ERROR && !::IntersectRect(&part, &dest, &clip)) return;
  if (unscaled) {
    // Only the part the target shows: a control paints the window's whole background
    // behind it, and blending all of it for each small control made painting slow.
    ::AlphaBlend(dc, part.left, part.top, part.right - part.left, part.bottom - part.top, source.Get(),
                 part.left - dest.left, part.top - dest.top, part.right - part.left, part.bottom - part.top, blend);
    return;
  }
  ::SetStretchBltMode(dc, HALFTONE);
  ::AlphaBlend(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, source.Get(), 0, 0, width_,
               height_, blend);
}

}  // namespace quellox
