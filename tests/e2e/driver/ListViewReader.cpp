#include "driver/ListViewReader.h"

#include <commctrl.h>

#include <cstddef>

#include "driver/Text.h"
#include "driver/WindowFinder.h"

namespace quellox::e2e {

namespace {

constexpr size_t kTextChars = 1024;

// Memory lent in the list's process for one request at a time.
class RemoteBuffer {
 public:
  RemoteBuffer(HWND window, size_t size) : size_(size) {
    process_ = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, WindowPid(window));
    if (process_) memory_ = ::VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (memory_) ::VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
    if (process_) ::CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  bool Ok() const { return memory_ != nullptr; }
  char* Address(size_t offset = 0) const { return static_cast<char*>(memory_) + offset; }
  bool Write(size_t offset, const void* data, size_t size) const {
    return ::WriteProcessMemory(process_, Address(offset), data, size, nullptr) != FALSE;
  }
  bool Read(size_t offset, void* data, size_t size) const {
    return ::ReadProcessMemory(process_, Address(offset), data, size, nullptr) != FALSE;
  }

 private:
  HANDLE process_ = nullptr;
  void* memory_ = nullptr;
  size_t size_;
};

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (!::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 2000, &result)) return -1;
  return static_cast<LRESULT>(result);
}

std::string ItemText(HWND list, const RemoteBuffer& buffer, int row, int column) {
  constexpr size_t textOffset = sizeof(LVITEMW);
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = reinterpret_cast<LPWSTR>(buffer.Address(textOffset));
  item.cchTextMax = static_cast<int>(kTextChars);
  if (!buffer.Write(0, &item, sizeof(item))) return {};
  const LRESULT length = Send(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(buffer.Address()));
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length), L'\0');
  if (!buffer.Read(textOffset, text.data(), text.size() * sizeof(wchar_t))) return {};
  return Utf8(text);
}

}  // namespace

int ListColumnCount(HWND list) {
  HWND header = reinterpret_cast<HWND>(Send(list, LVM_GETHEADER, 0, 0));
  return header ? static_cast<int>(Send(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

std::vector<ListRow> ReadListView(HWND list) {
  std::vector<ListRow> rows;
  RemoteBuffer buffer(list, sizeof(LVITEMW) + kTextChars * sizeof(wchar_t));
  if (!buffer.Ok()) return rows;
  const int columns = ListColumnCount(list);
  const int count = static_cast<int>(Send(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row) {
    ListRow cells;
    for (int column = 0; column < columns; ++column) cells.push_back(ItemText(list, buffer, row, column));
    rows.push_back(std::move(cells));
  }
  return rows;
}

std::vector<std::string> ReadListColumns(HWND list) {
  std::vector<std::string> captions;
  constexpr size_t textOffset = sizeof(LVCOLUMNW);
  RemoteBuffer buffer(list, textOffset + kTextChars * sizeof(wchar_t));
  if (!buffer.Ok()) return captions;
  const int columns = ListColumnCount(list);
  for (int column = 0; column < columns; ++column) {
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT;
    info.pszText = reinterpret_cast<LPWSTR>(buffer.Address(textOffset));
    info.cchTextMax = static_cast<int>(kTextChars);
    std::wstring text(kTextChars, L'\0');
    if (!buffer.Write(0, &info, sizeof(info)) ||
        Send(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(buffer.Address())) <= 0 ||
        !buffer.Read(textOffset, text.data(), text.size() * sizeof(wchar_t))) {
      captions.emplace_back();
      continue;
    }
    text.resize(text.find(L'\0'));
    captions.push_back(Utf8(text));
  }
  return captions;
}

int SelectedListRow(HWND list) {
  return static_cast<int>(Send(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

RECT ListRowRect(HWND list, int row) {
  RECT rect{LVIR_BOUNDS, 0, 0, 0};
  RemoteBuffer buffer(list, sizeof(RECT));
  if (!buffer.Ok() || !buffer.Write(0, &rect, sizeof(rect)) ||
      Send(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(buffer.Address())) <= 0 ||
      !buffer.Read(0, &rect, sizeof(rect))) {
    return RECT{};
  }
  return rect;
}

}  // namespace quellox::e2e
