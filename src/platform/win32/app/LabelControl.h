// TLabel: text in a font and colour over the parent's background; sizes itself to its text
// (or, when wrapping, to the height of the wrapped text at its width).
#pragma once

#include <functional>
#include <string>

#include "platform/win32/app/ChildWindow.h"

namespace quellox {

class LabelControl : public ChildWindow {
 public:
  const wchar_t* KindName() const override { return L"TLabel"; }
  bool HasClickHandler() const override { return static_cast<bool>(OnClick); }

  // font is not owned: the window keeps its fonts for as long as its controls.
  void Create(HWND parent, int id, int x, int y, const std::wstring& text, HFONT font, COLORREF color,
              int wrapWidth = 0, int fixedHeight = 0);
  void SetText(const std::wstring& text);

  std::function<void()> OnClick;

 protected:
  void Paint(HDC dc, const RECT& client) override;
  bool TakesClicks() const override { return static_cast<bool>(OnClick); }
  void Clicked() override { Fire(OnClick); }

 private:
  void AutoSize();
  UINT DrawFlags() const;

  HFONT font_ = nullptr;
  COLORREF color_ = 0;
  int wrapWidth_ = 0;
  int fixedHeight_ = 0;
};

}  // namespace quellox
