// Memory lent in another process, for control messages whose arguments are pointers
// (list view items, tab items): written there, passed, and read back.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "driver/Text.h"

namespace quellox::e2e {

class RemoteMemory {
 public:
  // In the process that owns window.
  RemoteMemory(HWND window, size_t size);
  ~RemoteMemory();
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;

  bool Ok() const { return memory_ != nullptr; }
  char* Address(size_t offset = 0) const { return static_cast<char*>(memory_) + offset; }
  bool Write(size_t offset, const void* data, size_t size) const;
  bool Read(size_t offset, void* data, size_t size) const;

 private:
  HANDLE process_ = nullptr;
  void* memory_ = nullptr;
};

// SendMessageTimeoutW that gives -1 when the window does not answer.
LRESULT SendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The texts of count items that control hands out one by one through an Info (LVCOLUMNW,
// TCITEMW: mask, pszText, cchTextMax) with message(index, &info). The Info lies at the
// start of the lent memory and the text after it; an item that cannot be read is empty.
template <typename Info>
std::vector<std::string> ReadItemTexts(HWND control, UINT message, UINT mask, int count, size_t chars) {
  constexpr size_t textOffset = sizeof(Info);
  std::vector<std::string> texts;
  RemoteMemory memory(control, textOffset + chars * sizeof(wchar_t));
  if (!memory.Ok()) return texts;
  for (int index = 0; index < count; ++index) {
    Info info{};
    info.mask = mask;
    info.pszText = reinterpret_cast<LPWSTR>(memory.Address(textOffset));
    info.cchTextMax = static_cast<int>(chars);
    std::wstring text(chars, L'\0');
    if (!memory.Write(0, &info, sizeof(info)) ||
        SendBounded(control, message, index, reinterpret_cast<LPARAM>(memory.Address())) <= 0 ||
        !memory.Read(textOffset, text.data(), text.size() * sizeof(wchar_t))) {
      texts.emplace_back();
      continue;
    }
    text.resize(text.find(L'\0'));
    texts.push_back(Utf8(text));
  }
  return texts;
}

}  // namespace quellox::e2e
