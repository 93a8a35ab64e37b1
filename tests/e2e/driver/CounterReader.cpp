/*
 * Finds which digit a control shows by comparing its pixels on the screen with the digit pictures
 * stored in an executable. ReadDigitPicture captures the control, loads the executable as data and
 * has Decode turn each picture into BGRA pixels through WIC. Close then compares the opaque ones,
 * and the best fit wins. COM has to be up before the factory is made and may go down only after
 * the factory is released.
 */
#include "driver/CounterReader.h"

#include <wincodec.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "driver/Screenshot.h"

namespace quellox::e2e {

namespace {

struct DigitPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Bgra;  // straight alpha
};

class Module {
 public:
  // Loaded as data and image resource only, so none of the program's code runs in the test
  // process.
  explicit Module(const std::wstring& path)
      : module_(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~Module() {
    if (module_) ::FreeLibrary(module_);
  }
  // A copy would free the same module a second time.
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  HMODULE Get() const { return module_; }

 private:
  HMODULE module_;
};

template <typename T>
void Release(T* p) {
  if (p) p->Release();
}

// Gives nothing when the resource is missing or a decoding step fails. The WIC stream reads
// straight from the module's memory, so the module must stay loaded until this returns.
std::optional<DigitPicture> Decode(IWICImagingFactory* factory, HMODULE module, int digit) {
  const std::wstring name = L"NUM" + std::to_wstring(digit);
  HRSRC resource = ::FindResourceW(module, name.c_str(), L"PNG");
  HGLOBAL loaded = resource ? ::LoadResource(module, resource) : nullptr;
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (!data) return std::nullopt;
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  DigitPicture picture;
  UINT width = 0;
  UINT height = 0;
  // Each step uses what the one before it made, and && stops at the first failure. Pointers not
  // reached stay null, which Release accepts.
  bool ok = SUCCEEDED(factory->CreateStream(&stream)) &&
            SUCCEEDED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)),
                                                   ::SizeofResource(module, resource))) &&
            SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
            SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
            SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                            WICBitmapPaletteTypeCustom)) &&
            SUCCEEDED(converter->GetSize(&width, &height));
  if (ok) {
    picture.Width = static_cast<int>(width);
    picture.Height = static_cast<int>(height);
    picture.Bgra.resize(static_cast<size_t>(width) * height);
    ok = SUCCEEDED(
        converter->CopyPixels(nullptr, width * 4, width * height * 4, reinterpret_cast<BYTE*>(picture.Bgra.data())));
  }
  Release(converter);
  Release(frame);
  Release(decoder);
  Release(stream);
  if (!ok) return std::nullopt;
  return picture;
}

// Compares blue, green and red and leaves out alpha in the top byte. A channel may differ by up to
// 6: 0x10 and 0x16 match, 0x10 and 0x17 do not.
bool Close(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 6) return false;
  }
  return true;
}

}  // namespace

std::optional<int> ReadDigitPicture(HWND control, const std::wstring& exe) {
  RECT rect{};
  if (!::GetWindowRect(control, &rect)) return std::nullopt;
  const Pixels shown = CaptureScreen(rect);
  Module module(exe);
  if (!module.Get() || shown.Bgra.empty()) return std::nullopt;
  const bool com = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  IWICImagingFactory* factory = nullptr;
  std::optional<int> best;
  size_t bestOpaque = 0;
  if (SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(&factory)))) {
    // The opaque pixels of the right picture all show unchanged; of the pictures that
    // fit that way, the one with the most opaque pixels is shown (a "1" fits into an "8").
    for (int digit = 0; digit <= 9; ++digit) {
      const auto picture = Decode(factory, module.Get(), digit);
      // A picture larger than the control can't be what it shows, and the check also keeps At
      // within the capture. Smaller pictures are compared from the top left corner.
      if (!picture || picture->Width > shown.Width || picture->Height > shown.Height) continue;
      size_t opaque = 0;
      bool fits = true;
      for (int y = 0; y < picture->Height && fits; ++y) {
        for (int x = 0; x < picture->Width; ++x) {
          const uint32_t pixel = picture->Bgra[static_cast<size_t>(y) * picture->Width + x];
          // Pixels that are not fully opaque let the background through, so their colour on the
          // screen can't be foretold.
          if ((pixel >> 24) != 0xFF) continue;
          ++opaque;
          if (!Close(pixel, shown.At(x, y))) {
            fits = false;
            break;
          }
        }
      }
      // Starting from 0, the strict comparison rules out a picture without opaque pixels, and on a
      // tie the lower digit stays.
      if (fits && opaque > bestOpaque) {
        best = digit;
        bestOpaque = opaque;
      }
    }
    factory->Release();
  }
  // Only a successful CoInitializeEx may be paired with this call.
  if (com) ::CoUninitialize();
  return best;
}

}  // namespace quellox::e2e
