/*
 * Copies a rectangle of the screen into memory through GDI and writes it as a PNG through WIC.
 * SaveScreenshot ties the steps together: it picks the rectangle, builds the path under the
 * artifacts directory, captures and saves. Failure travels as an empty value, since CaptureScreen
 * gives empty Pixels, SavePng refuses those, and the caller gets an empty path.
 */
#include "driver/Screenshot.h"

#include <wincodec.h>

#include <cstdlib>

#include "driver/Text.h"

namespace quellox::e2e {

namespace {

// Owns one COM reference and releases it at the end of the scope. Out() hands over the raw slot
// without releasing what it holds, so it is meant for a pointer that is still null.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* operator->() const { return p_; }
  T* Get() const { return p_; }
  T** Out() { return &p_; }

 private:
  T* p_ = nullptr;
};

class ComScope {
 public:
  // S_FALSE, for COM already initialised on this thread, counts as success and needs its own
  // CoUninitialize. A failed call must not be balanced.
  ComScope() : ok_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComScope() {
    if (ok_) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool ok_;
};

}  // namespace

Pixels CaptureScreen(const RECT& screenRect) {
  Pixels pixels;
  pixels.Width = screenRect.right - screenRect.left;
  pixels.Height = screenRect.bottom - screenRect.top;
  if (pixels.Width <= 0 || pixels.Height <= 0) return Pixels{};
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = pixels.Width;
  // A negative height makes the bitmap top-down, so the first row in memory is the top of the
  // screen, as Pixels::At expects.
  info.bmiHeader.biHeight = -pixels.Height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap) {
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, pixels.Width, pixels.Height, screen, screenRect.left, screenRect.top, SRCCOPY);
    ::GdiFlush();
    // GDI may batch the blit, so the flush must come before the bits are read directly.
    const auto* first = static_cast<const uint32_t*>(bits);
    // Rows of 32-bit pixels have no padding, so the image is one run: 800 by 600 is 480000 values.
    pixels.Bgra.assign(first, first + static_cast<size_t>(pixels.Width) * pixels.Height);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
  }
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  if (pixels.Bgra.empty()) return Pixels{};
  return pixels;
}

bool SavePng(const Pixels& pixels, const std::wstring& path) {
  if (pixels.Bgra.empty()) return false;
  // Declared before the pointers, so it is destroyed after them and COM is still up when they
  // release.
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.Out()))) ||
      FAILED(factory->CreateStream(stream.Out())) ||
      FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) ||
      FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out())) ||
      FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.Out(), nullptr)) || FAILED(frame->Initialize(nullptr)) ||
      FAILED(frame->SetSize(static_cast<UINT>(pixels.Width), static_cast<UINT>(pixels.Height)))) {
    return false;
  }
  // The format without alpha, because GDI does not keep a meaningful fourth byte.
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
  // The encoder may put another format into this variable, and the rows would then no longer match
  // it.
  if (FAILED(frame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat32bppBGR) return false;
  // Bytes per row: 800 pixels take 3200.
  const UINT stride = static_cast<UINT>(pixels.Width) * 4;
  auto* data = reinterpret_cast<BYTE*>(const_cast<uint32_t*>(pixels.Bgra.data()));
  // The frame has to be committed before the encoder, which completes the file.
  return SUCCEEDED(frame->WritePixels(static_cast<UINT>(pixels.Height), stride, stride * pixels.Height, data)) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

std::wstring ArtifactsDir() {
  std::wstring dir;
  if (const wchar_t* fromEnvironment = ::_wgetenv(L"QUELLOX_E2E_ARTIFACTS"); fromEnvironment && *fromEnvironment) {
    dir = fromEnvironment;
    // A leading slash marks a Linux path; others are used as given.
    if (dir[0] == L'/') dir = WinePath(Utf8(dir));
  } else {
    dir = WinePath(QUELLOX_E2E_BUILD_DIR "/artifacts");
  }
  ::CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

std::wstring SaveScreenshot(const std::string& name, HWND window) {
  // The whole primary screen, unless a window narrows it.
  RECT rect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  if (window && !::GetWindowRect(window, &rect)) return {};
  const std::wstring path = ArtifactsDir() + L"\\" + Wide(name) + L".png";
  return SavePng(CaptureScreen(rect), path) ? path : std::wstring{};
}

}  // namespace quellox::e2e
