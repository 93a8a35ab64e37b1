#include "platform/win32/app/VirtualListView.h"

#include <algorithm>
#include <cwctype>

#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/app/Window.h"
#include "ui/ColumnFit.h"

namespace quellox {

void VirtualListView::Create(HWND parent, int id, const wchar_t* name, RECT r, HFONT font,
                             std::span<const ListColumn> columns, bool multiSelect) {
  hwnd_ = CreateControl(WS_EX_CLIENTEDGE, WC_LISTVIEWW, name,
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | LVS_REPORT |
                            (multiSelect ? 0 : LVS_SINGLESEL) | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
                        r, parent, id);
  ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ::SendMessageW(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  // The columns fit beside the vertical scroll bar however wide the system makes it (a
  // user may ask for larger scroll bars), so there is never a horizontal one.
  std::vector<int> widths;
  for (const ListColumn& column : columns) widths.push_back(column.Width);
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  widths = FitColumnWidths(std::move(widths), client.right - ::GetSystemMetrics(SM_CXVSCROLL));
  int index = 0;
  for (const ListColumn& column : columns) {
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    info.pszText = const_cast<wchar_t*>(column.Caption);
    info.cx = widths[static_cast<std::size_t>(index)];
    info.iSubItem = index;
    ::SendMessageW(hwnd_, LVM_INSERTCOLUMNW, index++, reinterpret_cast<LPARAM>(&info));
  }
  // Rows the core had before the list was made.
  if (count_ > 0) ::SendMessageW(hwnd_, LVM_SETITEMCOUNT, count_, 0);
}

void VirtualListView::SetSource(const RowSource* source) {
  source_ = source;
  if (hwnd_) ::InvalidateRect(hwnd_, nullptr, FALSE);
}

void VirtualListView::SetRowCount(int count) {
  count_ = count;
  // Only rows in view are drawn again, and the list stays where the user scrolled it.
  if (hwnd_) ::SendMessageW(hwnd_, LVM_SETITEMCOUNT, count, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

void VirtualListView::RowChanged(int row) {
  if (hwnd_) ::SendMessageW(hwnd_, LVM_REDRAWITEMS, row, row);
}

void VirtualListView::RowDeleted(int row) {
  if (row < 0 || row >= count_) return;
  --count_;
  // The control moves the selection and focus of the later rows up with them.
  if (hwnd_) ::SendMessageW(hwnd_, LVM_DELETEITEM, row, 0);
}

int VirtualListView::SelectedRow() const {
  if (!hwnd_) return -1;
  return static_cast<int>(::SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::vector<int> VirtualListView::SelectedRows() const {
  std::vector<int> rows;
  if (!hwnd_) return rows;
  int row = -1;
  while ((row = static_cast<int>(::SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED))) >=
         0) {
    rows.push_back(row);
  }
  return rows;
}

void VirtualListView::SelectRow(int row) {
  if (!hwnd_ || row < 0 || row >= count_) return;
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = 0;
  ::SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  ::SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  ShowRow(row);
  ::SetFocus(hwnd_);
}

void VirtualListView::ShowRow(int row) {
  if (hwnd_ && row >= 0 && row < count_) ::SendMessageW(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

POINT VirtualListView::MenuPoint() const {
  POINT at{0, 0};
  if (!hwnd_) return at;
  const int row = static_cast<int>(::SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  RECT rect{};
  rect.left = LVIR_LABEL;
  if (row >= 0 && ::SendMessageW(hwnd_, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect))) {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    at = POINT{rect.left, rect.bottom < client.bottom ? rect.bottom : client.bottom};
  }
  ::ClientToScreen(hwnd_, &at);
  return at;
}

bool VirtualListView::OnNotify(const NMHDR& header, LRESULT& result) {
  if (!hwnd_ || header.hwndFrom != hwnd_) return false;
  switch (header.code) {
    case LVN_KEYDOWN: {
      const WORD key = reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey;
      const bool control = ::GetKeyState(VK_CONTROL) < 0;
      result = 0;
      if (key == VK_DELETE && OnGesture) {
        OnGesture(ListGesture::DeleteKey);
      } else if (key == VK_INSERT && !control && OnGesture) {
        OnGesture(ListGesture::InsertKey);
      } else if ((key == 'C' || key == VK_INSERT) && control && OnGesture) {
        OnGesture(ListGesture::CopyKey);
      } else if (key == 'A' && control && !(::GetWindowLongW(hwnd_, GWL_STYLE) & LVS_SINGLESEL)) {
        // A list without texts of its own selects all its rows only when told to.
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        ::SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
      }
      return true;
    }
    case NM_RETURN:
      // Enter where no dialog manager took it first.
      if (OnGesture) OnGesture(ListGesture::EnterKey);
      result = 0;
      return true;
    case NM_DBLCLK:
      if (reinterpret_cast<const NMITEMACTIVATE&>(header).iItem >= 0 && OnGesture) OnGesture(ListGesture::DoubleClick);
      result = 0;
      return true;
    case LVN_GETDISPINFOW:
      FillItem(reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header)).item);
      result = 0;
      return true;
    case LVN_ODFINDITEMW:
      result = FindRow(reinterpret_cast<const NMLVFINDITEMW&>(header));
      return true;
    default:
      return false;
  }
}

void VirtualListView::CellText(int row, int column) const {
  utf8_.clear();
  if (source_) source_->CellText(row, column, utf8_);
  wide_ = ToUtf16(utf8_);
}

void VirtualListView::FillItem(LVITEMW& item) const {
  if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
  // Copied into the asker's buffer, never handed over as a pointer of ours: the asker
  // may be another process, which reads the buffer it gave.
  CellText(item.iItem, item.iSubItem);
  std::size_t length = std::min(wide_.size(), static_cast<std::size_t>(item.cchTextMax - 1));
  if (length > 0 && length < wide_.size() && IS_HIGH_SURROGATE(wide_[length - 1])) --length;
  wide_.copy(item.pszText, length);
  item.pszText[length] = L'\0';
}

// Typing in the list jumps to the next row whose first column starts with what was
// typed, as a list that holds its own texts does.
int VirtualListView::FindRow(const NMLVFINDITEMW& find) const {
  const LVFINDINFOW& info = find.lvfi;
  if (!(info.flags & (LVFI_STRING | LVFI_PARTIAL)) || !info.psz || count_ <= 0) return -1;
  const std::wstring wanted = info.psz;
  const bool partial = (info.flags & LVFI_PARTIAL) != 0;
  const bool wrap = (info.flags & LVFI_WRAP) != 0;
  const int start = find.iStart < 0 || find.iStart >= count_ ? 0 : find.iStart;
  const int span = wrap ? count_ : count_ - start;
  for (int step = 0; step < span; ++step) {
    const int row = (start + step) % count_;
    CellText(row, 0);
    if (wide_.size() < wanted.size() || (!partial && wide_.size() != wanted.size())) continue;
    bool same = true;
    for (std::size_t i = 0; i < wanted.size() && same; ++i) {
      same = std::towlower(static_cast<wint_t>(wide_[i])) == std::towlower(static_cast<wint_t>(wanted[i]));
    }
    if (same) return row;
  }
  return -1;
}

}  // namespace quellox
