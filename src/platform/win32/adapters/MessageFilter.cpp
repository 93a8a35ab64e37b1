/*
 * Widens a window's message filter one message at a time, through a process-wide function pointer
 * that can be swapped atomically.
 */
#include "platform/win32/adapters/MessageFilter.h"

#include <atomic>

#include "platform/win32/adapters/Win32Check.h"

namespace quellox {

namespace {

std::atomic<MessageFilterFunction> filterFunction{&::ChangeWindowMessageFilterEx};

}  // namespace

bool LetThroughFromLowerRights(HWND window, std::initializer_list<UINT> messages) {
  const MessageFilterFunction filter = filterFunction.load();
  bool all = true;
  for (const UINT message : messages) {
    if (message == 0) continue;
    // The filter call stands left of &&, so an earlier refusal does not keep later messages from
    // being tried.
    all = LogIfFailed(filter(window, message, MSGFLT_ALLOW, nullptr) != FALSE, "ChangeWindowMessageFilterEx") && all;
  }
  return all;
}

MessageFilterFunction ReplaceMessageFilterFunction(MessageFilterFunction function) {
  return filterFunction.exchange(function);
}

}  // namespace quellox
