// Screen pixels: captured from the screen (what the user sees), saved as PNG through WIC.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quellox::e2e {

struct Pixels {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Bgra;  // top-down rows, 0xAARRGGBB as GDI stores it
  uint32_t At(int x, int y) const { return Bgra[static_cast<size_t>(y) * Width + x]; }
};

Pixels CaptureScreen(const RECT& screenRect);
bool SavePng(const Pixels& pixels, const std::wstring& path);
// The artifacts directory: QUELLOX_E2E_ARTIFACTS, or artifacts/ under the build dir.
std::wstring ArtifactsDir();
// Saves the screen, or only window's rectangle, as <artifacts>/<name>.png; the path, or
// empty when it failed.
std::wstring SaveScreenshot(const std::string& name, HWND window = nullptr);

}  // namespace quellox::e2e
