/*
 * Reads a tab control of another process by sending it tab messages with a time limit. Messages
 * that take a pointer go through RemoteMemory, because the control can only use addresses of its
 * own process.
 */
#include "driver/TabReader.h"

#include <commctrl.h>

#include "driver/RemoteMemory.h"

namespace quellox::e2e {

std::vector<std::string> ReadTabTexts(HWND tab) {
  constexpr size_t kChars = 256;
  // An unanswered count is -1, which makes the reading loop run zero times.
  const int count = static_cast<int>(SendBounded(tab, TCM_GETITEMCOUNT, 0, 0));
  return ReadItemTexts<TCITEMW>(tab, TCM_GETITEMW, TCIF_TEXT, count, kChars);
}

int SelectedTab(HWND tab) { return static_cast<int>(SendBounded(tab, TCM_GETCURSEL, 0, 0)); }

RECT TabScreenRect(HWND tab, int index) {
  RECT rect{};
  RemoteMemory memory(tab, sizeof(RECT));
  if (!memory.Ok() || SendBounded(tab, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(memory.Address())) <= 0 ||
      !memory.Read(0, &rect, sizeof(rect))) {
    // An empty rectangle stands for no answer or no such tab.
    return RECT{};
  }
  ::MapWindowPoints(tab, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace quellox::e2e
