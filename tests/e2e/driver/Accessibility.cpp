#include "driver/Accessibility.h"

#include <oleacc.h>

#include "driver/Text.h"

namespace quellox::e2e {

std::optional<std::string> AccessibleName(HWND window) {
  // Once per thread; a second call only counts up.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::optional<std::string> name;
  IAccessible* object = nullptr;
  // __uuidof, not IID_IAccessible: MinGW's oleacc import library also has a symbol of
  // that name, an import thunk, and the linker may take its code bytes for the IID.
  if (SUCCEEDED(::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                             reinterpret_cast<void**>(&object))) &&
      object) {
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    if (object->get_accName(self, &text) == S_OK && text) name = Utf8(std::wstring(text, ::SysStringLen(text)));
    if (text) ::SysFreeString(text);
    object->Release();
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
  return name;
}

}  // namespace quellox::e2e
