/*
 * Lends a block of memory inside the process that owns a window and copies bytes to and from it.
 * The constructor opens the process and then allocates, so Ok() must hold before Write, Read or
 * Address are used.
 */
#include "driver/RemoteMemory.h"

#include "driver/WindowFinder.h"

namespace quellox::e2e {

RemoteMemory::RemoteMemory(HWND window, size_t size) {
  process_ = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, WindowPid(window));
  if (process_) memory_ = ::VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

RemoteMemory::~RemoteMemory() {
  // Freeing needs the process handle, so it comes before CloseHandle. MEM_RELEASE requires size 0
  // and frees the whole block.
  if (memory_) ::VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
  if (process_) ::CloseHandle(process_);
}

bool RemoteMemory::Write(size_t offset, const void* data, size_t size) const {
  return ::WriteProcessMemory(process_, Address(offset), data, size, nullptr) != FALSE;
}

bool RemoteMemory::Read(size_t offset, void* data, size_t size) const {
  return ::ReadProcessMemory(process_, Address(offset), data, size, nullptr) != FALSE;
}

LRESULT SendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (!::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 2000, &result)) return -1;
  return static_cast<LRESULT>(result);
}

}  // namespace quellox::e2e
