// Memory lent in another process, for control messages whose arguments are pointers
// (list view items, tab items): written there, passed, and read back.
#pragma once

#include <windows.h>

#include <cstddef>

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

}  // namespace quellox::e2e
