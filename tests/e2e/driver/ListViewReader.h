// Rows of a list view in another process: the item text is fetched into memory lent
// in that process (VirtualAllocEx) and read back (ReadProcessMemory).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace quellox::e2e {

using ListRow = std::vector<std::string>;

int ListColumnCount(HWND list);
std::vector<ListRow> ReadListView(HWND list);
// One row's cells; what a list of many rows is checked by.
ListRow ReadListRow(HWND list, int row);
// -1 when the list does not answer.
int ListRowCount(HWND list);
std::vector<std::string> ReadListColumns(HWND list);
int SelectedListRow(HWND list);
// The row's rectangle in the list's client coordinates.
RECT ListRowRect(HWND list, int row);
// Clicks the row near its left edge until the list reports it selected; false when three
// clicks did not select it. A click that lands while a just-shown window is still being
// brought forward can be spent on activating it, so a user would click again.
bool ClickListRow(HWND list, int row);

}  // namespace quellox::e2e
