#include "platform/win32/adapters/WindowEventHook.h"

#include <utility>

#include "platform/win32/adapters/Win32Check.h"

namespace quellox {

namespace {

// The callback carries no context; the hook of this thread is the one it serves.
thread_local WindowEventHook* tHook = nullptr;

HWINEVENTHOOK Hook(DWORD event, WINEVENTPROC callback) {
  HWINEVENTHOOK hook =
      ::SetWinEventHook(event, event, nullptr, callback, 0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  LogIfFailed(hook != nullptr, "SetWinEventHook");
  return hook;
}

}  // namespace

WindowEventHook::WindowEventHook(std::function<void(HWND)> onEvent, std::function<void(HWND)> onMoved)
    : onEvent_(std::move(onEvent)), onMoved_(std::move(onMoved)) {
  tHook = this;
  create_.Reset(Hook(EVENT_OBJECT_CREATE, &Callback));
  show_.Reset(Hook(EVENT_OBJECT_SHOW, &Callback));
  nameChange_.Reset(Hook(EVENT_OBJECT_NAMECHANGE, &Callback));
  // A window is often created before its frame is added and measured again when shown;
  // a later resize can bring it to a size rule's size too.
  if (onMoved_) locationChange_.Reset(Hook(EVENT_OBJECT_LOCATIONCHANGE, &Callback));
}

WindowEventHook::~WindowEventHook() {
  // After UnhookWinEvent returns no more callbacks come; the members unhook first.
  create_.Reset();
  show_.Reset();
  nameChange_.Reset();
  locationChange_.Reset();
  if (tHook == this) tHook = nullptr;
}

bool WindowEventHook::IsTopLevelWindowEvent(HWND window, LONG objectId, LONG childId) {
  if (window == nullptr || objectId != OBJID_WINDOW || childId != CHILDID_SELF) return false;
  // Message-only windows have another parent than the desktop; owned pop-ups do not.
  if (::GetAncestor(window, GA_PARENT) != ::GetDesktopWindow()) return false;
  // Wine reports this process's own windows despite WINEVENT_SKIPOWNPROCESS.
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  return process != ::GetCurrentProcessId();
}

void CALLBACK WindowEventHook::Callback(HWINEVENTHOOK, DWORD event, HWND window, LONG objectId, LONG childId, DWORD,
                                        DWORD) {
  WindowEventHook* self = tHook;
  if (self == nullptr) return;
  const std::function<void(HWND)>& report = event == EVENT_OBJECT_LOCATIONCHANGE ? self->onMoved_ : self->onEvent_;
  if (!report || !IsTopLevelWindowEvent(window, objectId, childId)) return;
  report(window);
}

}  // namespace quellox
