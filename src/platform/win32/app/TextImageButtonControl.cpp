/*
 * Paints a button from its state pictures, an optional icon and an optional caption. state_ picks
 * the look, PlanTextImagePaint turns the sizes into rectangles and choices, and Paint carries that
 * plan out with GDI. PictureButton handles the left button and hovering and calls ShowLook after a
 * change, which fits the window to the current picture and repaints at once.
 */
#include "platform/win32/app/TextImageButtonControl.h"

#include <vector>

#include "platform/win32/app/GdiHandles.h"

namespace quellox {

namespace {
// A picture counts as present only when it is not null and has a width; PictureWidth gives 0 for
// null.
TextImagePictures Present(const TextImageLooks& looks) {
  return TextImagePictures{PictureWidth(looks.Bitmap) > 0, PictureWidth(looks.BitmapOver) > 0,
                           PictureWidth(looks.BitmapDown) > 0, PictureWidth(looks.BitmapDisabled) > 0};
}

Size SizeOf(const std::shared_ptr<const Picture>& p) { return Size{PictureWidth(p), PictureHeight(p)}; }
}  // namespace

// Present reads the member, as the parameter has been moved from, so looks_ must be declared
// before state_ in the class.
TextImageButtonControl::TextImageButtonControl(TextImageLooks looks)
    : looks_(std::move(looks)), state_(Present(looks_)) {}

void TextImageButtonControl::Create(HWND parent, int id, RECT bounds, const std::wstring& text, bool drawCaption,
                                    bool visible, HFONT font, COLORREF fontColor) {
  // Stored before the window is created, so that its first paint finds them.
  drawCaption_ = drawCaption;
  font_ = font;
  fontColor_ = fontColor;
  CreateChild(parent, text, id, bounds, visible ? WS_VISIBLE : 0);
}

const std::shared_ptr<const Picture>& TextImageButtonControl::CurrentPicture() const {
  switch (state_.Current()) {
    case TextImageLook::BitmapOver:
      return looks_.BitmapOver;
    case TextImageLook::BitmapDown:
      return looks_.BitmapDown;
    // None has no picture of its own and shares Bitmap. The disabled picture is not chosen here
    // but by the plan in Paint.
    case TextImageLook::None:
    case TextImageLook::Bitmap:
      break;
  }
  return looks_.Bitmap;
}

void TextImageButtonControl::ShowLook() {
  if (!Hwnd()) return;
  const auto& picture = CurrentPicture();
  // Without a usable picture the window keeps its size and is only repainted.
  if (picture && !picture->Empty()) {
    ::SetWindowPos(Hwnd(), nullptr, 0, 0, picture->Width(), picture->Height(),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::InvalidateRect(Hwnd(), nullptr, FALSE);
  ::UpdateWindow(Hwnd());
}

void TextImageButtonControl::Paint(HDC dc, const RECT& client) {
  state_.BeforePaint();
  std::vector<wchar_t> text(static_cast<size_t>(::GetWindowTextLengthW(Hwnd())) + 1);
  ::GetWindowTextW(Hwnd(), text.data(), static_cast<int>(text.size()));
  // The buffer has one element for the terminator, so "OK" takes 3 elements and has length 2.
  const int textLength = static_cast<int>(text.size()) - 1;
  // Selected before the caption is measured, because the extent depends on the font in the DC.
  SelectedObject font(dc, font_ ? static_cast<HGDIOBJ>(font_) : ::GetStockObject(DEFAULT_GUI_FONT));
  SIZE extent{};
  // Without a caption the extent stays 0 by 0, and the plan gets an empty caption size.
  if (drawCaption_ && textLength > 0) ::GetTextExtentPoint32W(dc, text.data(), textLength, &extent);

  TextImagePaintInput in;
  in.Control = Size{client.right, client.bottom};
  in.Enabled = state_.Enabled();
  in.HasDisabledPicture = PictureWidth(looks_.BitmapDisabled) > 0;
  in.Current = SizeOf(CurrentPicture());
  in.Disabled = SizeOf(looks_.BitmapDisabled);
  in.Icon = SizeOf(looks_.SmallIcon);
  in.Caption = Size{extent.cx, extent.cy};
  in.Stretch = Stretch;
  in.Proportional = Proportional;
  const TextImagePaintPlan plan = PlanTextImagePaint(in);

  // The disabled picture replaces both the normal picture and the icon. It and the icon are drawn
  // without a null check, so the plan may ask for them only when they exist.
  if (plan.DrawDisabledPicture) {
    // Resizes only on a real difference, so that a paint at the right size does not move the
    // window again.
    if (plan.Control.Width != client.right || plan.Control.Height != client.bottom) {
      ::SetWindowPos(Hwnd(), nullptr, 0, 0, plan.Control.Width, plan.Control.Height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    looks_.BitmapDisabled->Draw(dc, 0, 0);
  } else {
    if (const auto& picture = CurrentPicture()) {
      picture->Draw(dc, RECT{plan.Image.Left, plan.Image.Top, plan.Image.Right, plan.Image.Bottom});
    }
    if (plan.DrawIcon) looks_.SmallIcon->Draw(dc, plan.IconAt.X, plan.IconAt.Y);
  }
  // The caption comes last in both cases, so it lies over the picture and the icon.
  if (drawCaption_ && textLength > 0) {
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, plan.CaptionGrey ? ::GetSysColor(COLOR_BTNSHADOW) : fontColor_);
    RECT r{plan.CaptionRect.Left, plan.CaptionRect.Top, plan.CaptionRect.Right, plan.CaptionRect.Bottom};
    ::DrawTextW(dc, text.data(), textLength, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOCLIP);
  }
}

LRESULT TextImageButtonControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      // Right and middle buttons end here and do not reach PictureButton or ChildWindow.
      return 0;
    default:
      break;
  }
  return PictureButton::OnMessage(message, wParam, lParam);
}

}  // namespace quellox
