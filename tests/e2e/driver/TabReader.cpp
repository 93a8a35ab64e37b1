#include "driver/TabReader.h"

#include <commctrl.h>

#include "driver/RemoteMemory.h"
#include "driver/Text.h"

namespace quellox::e2e {

std::vector<std::string> ReadTabTexts(HWND tab) {
  constexpr size_t kChars = 256;
  constexpr size_t textOffset = sizeof(TCITEMW);
  std::vector<std::string> texts;
  RemoteMemory memory(tab, textOffset + kChars * sizeof(wchar_t));
  if (!memory.Ok()) return texts;
  const int count = static_cast<int>(SendBounded(tab, TCM_GETITEMCOUNT, 0, 0));
  for (int index = 0; index < count; ++index) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = reinterpret_cast<LPWSTR>(memory.Address(textOffset));
    item.cchTextMax = static_cast<int>(kChars);
    std::wstring text(kChars, L'\0');
    if (!memory.Write(0, &item, sizeof(item)) ||
        SendBounded(tab, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(memory.Address())) <= 0 ||
        !memory.Read(textOffset, text.data(), text.size() * sizeof(wchar_t))) {
      texts.emplace_back();
      continue;
    }
    text.resize(text.find(L'\0'));
    texts.push_back(Utf8(text));
  }
  return texts;
}

int SelectedTab(HWND tab) { return static_cast<int>(SendBounded(tab, TCM_GETCURSEL, 0, 0)); }

RECT TabScreenRect(HWND tab, int index) {
  RECT rect{};
  RemoteMemory memory(tab, sizeof(RECT));
  if (!memory.Ok() || SendBounded(tab, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(memory.Address())) <= 0 ||
      !memory.Read(0, &rect, sizeof(rect))) {
    return RECT{};
  }
  ::MapWindowPoints(tab, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace quellox::e2e
