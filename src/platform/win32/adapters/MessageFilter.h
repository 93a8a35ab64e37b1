// Lets chosen messages through to a window from programs with lower rights. Run as
// administrator, a window gets no message from an ordinary program (user-interface
// privilege isolation) unless it lets that message through.
#pragma once

#include <initializer_list>

#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {

using MessageFilterFunction = BOOL(WINAPI*)(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT);

// ChangeWindowMessageFilterEx with MSGFLT_ALLOW for each message (0 skipped: a message
// that did not register). A refusal (a copy below Medium integrity may not widen its filter)
// leaves a line in the diagnostic log and the rest are still let through; the window works
// on, only not for senders with lower rights. Returns whether every message got through.
bool LetThroughFromLowerRights(HWND window, std::initializer_list<UINT> messages);

// Puts another function in the system's place, process-wide, so a test can see the calls
// and play a refusal; returns the one it replaced.
MessageFilterFunction ReplaceMessageFilterFunction(MessageFilterFunction function);

}  // namespace quellox
