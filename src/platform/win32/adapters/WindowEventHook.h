// Other programs' top-level windows being created, shown or renamed, as an out-of-context
// WinEvent hook. The system queues the events to the thread that installed the hook and
// calls back from that thread's message retrieval (GetMessage, PeekMessage, modal loops),
// so the thread must run a message loop; the hook ends with the object, on that thread.
#pragma once

#include <functional>

#include "platform/win32/adapters/Handles.h"

namespace quellox {

using UniqueWinEventHook = UniqueResource<CloseWith<HWINEVENTHOOK, ::UnhookWinEvent>>;

class WindowEventHook {
 public:
  // onEvent runs on this thread once per creation, show or rename of a top-level window
  // of another process, with that window; onMoved, when given, once per move or resize of
  // one. Both only take note. One hook per thread.
  explicit WindowEventHook(std::function<void(HWND)> onEvent, std::function<void(HWND)> onMoved = {});
  ~WindowEventHook();
  WindowEventHook(const WindowEventHook&) = delete;
  WindowEventHook& operator=(const WindowEventHook&) = delete;

  // False when the system refused every hook; the check timer alone then blocks.
  bool Installed() const { return create_ || show_ || nameChange_ || locationChange_; }

  // The filter, for tests: a top-level window itself (not a part of it) of another process.
  static bool IsTopLevelWindowEvent(HWND window, LONG objectId, LONG childId);

 private:
  static void CALLBACK Callback(HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId, LONG childId, DWORD thread,
                                DWORD time);

  std::function<void(HWND)> onEvent_;
  std::function<void(HWND)> onMoved_;
  // One hook per event: a range would also bring DESTROY and the many events between.
  UniqueWinEventHook create_, show_, nameChange_, locationChange_;
};

}  // namespace quellox
