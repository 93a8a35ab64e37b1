/*
 * Creates one tooltip window for a form and registers controls with it. Create has to run before
 * Add, which does nothing while there is no tooltip window.
 */
#include "platform/win32/app/Hints.h"

#include <commctrl.h>

namespace quellox {

Hints::~Hints() {
  // The form owns the tooltip, so its destruction may have taken the tooltip along already.
  if (tooltip_ && ::IsWindow(tooltip_)) ::DestroyWindow(tooltip_);
}

void Hints::Create(HWND form) {
  tooltip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
  if (!tooltip_) return;
  ::SendMessageW(tooltip_, TTM_SETDELAYTIME, TTDT_INITIAL, kHintDelayMs);
  ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 400);
}

void Hints::Add(HWND control, const std::wstring& text) {
  if (!tooltip_ || !control) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  // uId carries the control's handle, and the tooltip subclasses the control to see its mouse
  // messages.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = ::GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace quellox
