#include "platform/win32/adapters/Win32Dialogs.h"

#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {
namespace {

int Show(WindowHandle owner, const std::wstring& caption, const std::string& text, UINT type) {
  const HWND window = reinterpret_cast<HWND>(owner);
  const bool ownerShown = window != nullptr && ::IsWindowVisible(window) && !::IsIconic(window);
  return ::MessageBoxW(window, ToUtf16(text).c_str(), caption.c_str(), MessageBoxStyle(type, ownerShown));
}

}  // namespace

// A box raised from the tray has a hidden owner or none: without these it may open behind
// the user's windows, with no taskbar button to find it by, and wait there unseen.
unsigned MessageBoxStyle(unsigned type, bool ownerShown) {
  type |= MB_SETFOREGROUND;
  if (!ownerShown) type |= MB_TOPMOST;
  return type;
}

void Win32Dialogs::SetOwners(WindowHandle main, WindowHandle editor) {
  main_ = main;
  editor_ = editor;
}

WindowHandle Win32Dialogs::OwnerWindow(DialogOwner owner) const {
  switch (owner) {
    case DialogOwner::Main:
      return main_;
    case DialogOwner::Editor:
      return editor_;
    case DialogOwner::None:
      break;
  }
  return 0;
}

void Win32Dialogs::Message(DialogOwner owner, const std::string& text) {
  Show(OwnerWindow(owner), ToUtf16(kDialogTitle), text, MB_OK);
}

bool Win32Dialogs::Confirm(DialogOwner owner, const std::string& caption, const std::string& text) {
  return Show(OwnerWindow(owner), ToUtf16(caption), text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void Win32Dialogs::Error(const std::string& text) { Show(main_, ToUtf16(kDialogTitle), text, MB_OK | MB_ICONERROR); }

}  // namespace quellox
