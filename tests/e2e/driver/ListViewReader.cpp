/*
 * Reads a list view of another process by sending it messages whose structures live in a
 * RemoteMemory block of that process. A reader writes the request there, sends the message with
 * the block's address and reads the answer back. One block serves all cells of a call, since each
 * ItemText writes its request anew. ClickListRow joins this with real mouse input: it fetches the
 * row's rectangle, clicks and polls the selection.
 */
#include "driver/ListViewReader.h"

#include <commctrl.h>

#include <cstddef>

#include "driver/Input.h"
#include "driver/RemoteMemory.h"
#include "driver/Text.h"
#include "driver/Wait.h"
#include "driver/WindowFinder.h"

namespace quellox::e2e {

namespace {

constexpr size_t kTextChars = 1024;

// The block holds the LVITEMW at offset 0 and the text directly behind it, so pszText must be an
// address in the list's process, not in this one. A failed transfer and an empty cell both give an
// empty string.
std::string ItemText(HWND list, const RemoteMemory& buffer, int row, int column) {
  constexpr size_t textOffset = sizeof(LVITEMW);
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = reinterpret_cast<LPWSTR>(buffer.Address(textOffset));
  item.cchTextMax = static_cast<int>(kTextChars);
  if (!buffer.Write(0, &item, sizeof(item))) return {};
  const LRESULT length = SendBounded(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(buffer.Address()));
  if (length <= 0) return {};
  // The length leaves out the terminator: an answer of 5 reads 5 characters, 10 bytes.
  std::wstring text(static_cast<size_t>(length), L'\0');
  if (!buffer.Read(textOffset, text.data(), text.size() * sizeof(wchar_t))) return {};
  return Utf8(text);
}

}  // namespace

int ListColumnCount(HWND list) {
  HWND header = reinterpret_cast<HWND>(SendBounded(list, LVM_GETHEADER, 0, 0));
  return header ? static_cast<int>(SendBounded(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

std::vector<ListRow> ReadListView(HWND list) {
  std::vector<ListRow> rows;
  RemoteMemory buffer(list, sizeof(LVITEMW) + kTextChars * sizeof(wchar_t));
  if (!buffer.Ok()) return rows;
  const int columns = ListColumnCount(list);
  const int count = static_cast<int>(SendBounded(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row) {
    ListRow cells;
    for (int column = 0; column < columns; ++column) cells.push_back(ItemText(list, buffer, row, column));
    rows.push_back(std::move(cells));
  }
  return rows;
}

ListRow ReadListRow(HWND list, int row) {
  ListRow cells;
  RemoteMemory buffer(list, sizeof(LVITEMW) + kTextChars * sizeof(wchar_t));
  if (!buffer.Ok()) return cells;
  const int columns = ListColumnCount(list);
  for (int column = 0; column < columns; ++column) cells.push_back(ItemText(list, buffer, row, column));
  return cells;
}

int ListRowCount(HWND list) { return static_cast<int>(SendBounded(list, LVM_GETITEMCOUNT, 0, 0)); }

std::vector<std::string> ReadListColumns(HWND list) {
  return ReadItemTexts<LVCOLUMNW>(list, LVM_GETCOLUMNW, LVCF_TEXT, ListColumnCount(list), kTextChars);
}

int SelectedListRow(HWND list) {
  // Starting from -1 searches from the first row on. The result is the first selected row, or -1
  // when none is selected.
  return static_cast<int>(SendBounded(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

RECT ListRowRect(HWND list, int row) {
  // LVM_GETITEMRECT takes the wanted part of the row in left, so the rectangle must be written to
  // the block before the message goes out.
  RECT rect{LVIR_BOUNDS, 0, 0, 0};
  RemoteMemory buffer(list, sizeof(RECT));
  if (!buffer.Ok() || !buffer.Write(0, &rect, sizeof(rect)) ||
      SendBounded(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(buffer.Address())) <= 0 ||
      !buffer.Read(0, &rect, sizeof(rect))) {
    return RECT{};
  }
  return rect;
}

bool ClickListRow(HWND list, int row) {
  const RECT rect = ListRowRect(list, row);
  // Halfway down the row: one that spans y 20 to 40 is clicked at y 30.
  POINT at{rect.left + 12, (rect.top + rect.bottom) / 2};
  ::ClientToScreen(list, &at);
  for (int attempt = 0; attempt < 3; ++attempt) {
    ClickAt(at);
    if (PollUntil(Millis{1500}, [&] { return SelectedListRow(list) == row; })) return true;
  }
  return false;
}

}  // namespace quellox::e2e
