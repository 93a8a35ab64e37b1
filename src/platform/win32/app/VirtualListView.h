// A report-view list control with LVS_OWNERDATA: it keeps no texts of its own, only the
// row count and the selection, and asks its row source for the cells it draws or that
// somebody (an accessibility tool, another process) asks it for.
#pragma once

#include <span>
#include <string>

#include "ports/MainView.h"
#include "platform/win32/adapters/WindowsApi.h"
// commctrl.h needs windows.h first.
#include <commctrl.h>

namespace quellox {

struct ListColumn {
  const wchar_t* Caption;
  int Width;
};

class VirtualListView {
 public:
  // A read-only report view with whole-row selection, one row at a time.
  void Create(HWND parent, int id, const wchar_t* name, RECT bounds, HFONT font, std::span<const ListColumn> columns);
  HWND Hwnd() const { return hwnd_; }

  void SetSource(const RowSource* source);
  void SetRowCount(int count);
  void RowChanged(int row);
  void RowDeleted(int row);
  int SelectedRow() const;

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
