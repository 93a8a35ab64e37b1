// Message boxes (dialog class "#32770") of a process: their text, and answering them.
#pragma once

#include <windows.h>

#include <string>

#include "driver/Wait.h"

namespace quellox::e2e {

struct MessageBoxInfo {
  HWND Window = nullptr;
  std::string Caption;
  std::string Text;  // the static text that holds the message
  explicit operator bool() const { return Window != nullptr; }
};

MessageBoxInfo WaitForMessageBox(DWORD pid, Millis timeout);
// Presses the button whose text, without its "&" and any "(&X)" accelerator suffix,
// equals text ("是" finds "是(&Y)", "Yes" finds "&Yes"); false when there is none.
bool PressButton(const MessageBoxInfo& box, const std::wstring& text);
// Presses the button with this control id (IDOK, IDYES, IDNO...).
bool PressButtonId(const MessageBoxInfo& box, int id);
// Waits for a box of pid with this text, then presses id; false when it did not come.
bool AnswerMessageBox(DWORD pid, const std::string& text, int id, Millis timeout);

}  // namespace quellox::e2e
