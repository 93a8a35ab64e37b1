// A report-view list control with LVS_OWNERDATA: it keeps no texts of its own, only the
// row count and the selection, and asks its row source for the cells it draws or that
// somebody (an accessibility tool, another process) asks it for.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/win32/adapters/WindowsApi.h"
#include "ports/MainView.h"
// commctrl.h needs windows.h first.
#include <commctrl.h>

namespace quellox {

struct ListColumn {
  const wchar_t* Caption;
  int Width;
};

class VirtualListView {
 public:
  // A read-only report view with whole-row selection, one row at a time unless
  // multiSelect.
  void Create(HWND parent, int id, const wchar_t* name, RECT bounds, HFONT font, std::span<const ListColumn> columns,
              bool multiSelect = false);
  HWND Hwnd() const { return hwnd_; }

  void SetSource(const RowSource* source);
  void SetRowCount(int count);
  void RowChanged(int row);
  void RowDeleted(int row);
  int SelectedRow() const;
  std::vector<int> SelectedRows() const;
  // Selects row alone, with the focus rectangle, scrolls it into view and focuses the list.
  void SelectRow(int row);
  void ShowRow(int row);
  // Where a context menu asked for from the keyboard opens: below the selected row's
  // start, else at the list's top-left corner; in screen coordinates.
  POINT MenuPoint() const;

  // The keys, double clicks and (by way of the form) context menus of the list.
  std::function<void(ListGesture)> OnGesture;
  // The parent passes on every WM_NOTIFY; true when it was this list's to answer, with
  // the answer in result.
  bool OnNotify(const NMHDR& header, LRESULT& result);

 private:
  void FillItem(LVITEMW& item) const;
  int FindRow(const NMLVFINDITEMW& find) const;
  // The cell's text as UTF-16 in wide_.
  void CellText(int row, int column) const;

  HWND hwnd_ = nullptr;
  const RowSource* source_ = nullptr;
  int count_ = 0;
  mutable std::string utf8_;
  mutable std::wstring wide_;
};

}  // namespace quellox
