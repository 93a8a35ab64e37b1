// TbsSkinLinkLabel: an underlined link text of fixed size, lighter while the mouse is over it.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/app/ChildWindow.h"

namespace quellox {

// The caller gives the bounds, and nothing here resizes the window to its text.
class LinkLabelControl : public ChildWindow {
 public:
  const wchar_t* KindName() const override { return L"TbsSkinLinkLabel"; }
  bool HasClickHandler() const override { return static_cast<bool>(OnClick); }

  void Create(HWND parent, int id, RECT bounds, const std::wstring& text, HFONT font, COLORREF color,
              COLORREF activeColor);

  std::function<void()> OnClick;

 protected:
  void Paint(HDC dc, const RECT& client) override;
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // True even without a handler, unlike LabelControl, which takes clicks only while OnClick is
  // set.
  bool TakesClicks() const override { return true; }
  void Clicked() override { Fire(OnClick); }

 private:
  // Not owned: the caller must keep the font alive for as long as the link can paint.
  HFONT font_ = nullptr;
  COLORREF color_ = 0;
  COLORREF activeColor_ = 0;
  HoverTracker hover_;
};

}  // namespace quellox
