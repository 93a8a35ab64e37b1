/*
 * Keeps the caption as the window's own text and reads it back to measure and to paint. Create and
 * SetText both end in AutoSize, which measures with the font and flags that Paint draws with, so
 * the window fits what is drawn.
 */
#include "platform/win32/app/LabelControl.h"

#include "platform/win32/app/GdiHandles.h"

namespace quellox {

namespace {
std::wstring WindowText(HWND hwnd) {
  // One place more for the terminator that GetWindowTextW writes; the resize then cuts it off, so
  // "abc" goes from 4 characters to 3.
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}
}  // namespace

void LabelControl::Create(HWND parent, int id, int x, int y, const std::wstring& text, HFONT font, COLORREF color,
                          int wrapWidth, int fixedHeight) {
  font_ = font;
  color_ = color;
  wrapWidth_ = wrapWidth;
  fixedHeight_ = fixedHeight;
  // The 1 by 1 size is a placeholder: AutoSize needs the window for its text and DC, and sets the
  // real size.
  CreateChild(parent, text, id, RECT{x, y, x + 1, y + 1}, WS_VISIBLE);
  AutoSize();
}

UINT LabelControl::DrawFlags() const { return wrapWidth_ > 0 ? DT_WORDBREAK : DT_SINGLELINE; }

void LabelControl::AutoSize() {
  HWND hwnd = Hwnd();
  if (!hwnd) return;
  const std::wstring text = WindowText(hwnd);
  RECT r{0, 0, wrapWidth_ > 0 ? wrapWidth_ : 0, 0};
  {
    WindowDc dc(hwnd);
    // Declared after dc, so the old font is selected back before the DC is released.
    SelectedObject font(dc.Get(), font_);
    ::DrawTextW(dc.Get(), text.empty() ? L" " : text.c_str(), -1, &r, DrawFlags() | DT_CALCRECT);
  }
  // A wrapped label keeps its given width. An empty one-line label gets width 0 but still a line's
  // height, because a space was measured in its place.
  const int width = wrapWidth_ > 0 ? wrapWidth_ : (text.empty() ? 0 : r.right);
  const int height = fixedHeight_ > 0 ? fixedHeight_ : r.bottom;
  // What the old, larger text covered must be repainted by the parent.
  RECT old{};
  ::GetWindowRect(hwnd, &old);
  ::MapWindowPoints(nullptr, ::GetParent(hwnd), reinterpret_cast<POINT*>(&old), 2);
  ::SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::InvalidateRect(::GetParent(hwnd), &old, TRUE);
  Invalidate();
}

void LabelControl::SetText(const std::wstring& text) {
  if (!Hwnd()) return;
  ::SetWindowTextW(Hwnd(), text.c_str());
  AutoSize();
}

void LabelControl::Paint(HDC dc, const RECT& client) {
  const std::wstring text = WindowText(Hwnd());
  SelectedObject font(dc, font_);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::IsWindowEnabled(Hwnd()) ? color_ : ::GetSysColor(COLOR_GRAYTEXT));
  RECT r = client;
  ::DrawTextW(dc, text.c_str(), -1, &r, DrawFlags());
}

}  // namespace quellox
