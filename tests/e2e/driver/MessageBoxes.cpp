/*
 * Finds the message box of a process, copies its texts into a MessageBoxInfo and answers it
 * through its buttons. The info is a snapshot: its texts stay as they were read, while the press
 * functions look the button up anew in the window. AnswerMessageBox joins both halves.
 */
#include "driver/MessageBoxes.h"

#include "driver/Text.h"
#include "driver/WindowFinder.h"

namespace quellox::e2e {

namespace {

// A message box's text is its widest static that is not the icon.
std::string MessageText(HWND box) {
  std::string text;
  for (HWND child : Children(box)) {
    if (WindowClass(child) != L"Static") continue;
    std::string candidate = WindowText(child);
    if (candidate.size() > text.size()) text = std::move(candidate);
  }
  return text;
}

std::wstring PlainButtonText(std::wstring text) {
  // "是(&Y)" is cut at position 1, which leaves "是". "&Yes" has no such suffix and only loses its
  // ampersand in the loop below.
  if (const size_t open = text.find(L"(&"); open != std::wstring::npos) text.resize(open);
  std::wstring plain;
  for (wchar_t c : text) {
    if (c != L'&') plain += c;
  }
  return plain;
}

// The wait is limited to 2 seconds, so a program that hangs makes the press fail instead of
// blocking the scenario.
bool Click(HWND button) {
  DWORD_PTR ignored = 0;
  return ::SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored) != 0;
}

}  // namespace

MessageBoxInfo WaitForMessageBox(DWORD pid, Millis timeout) {
  HWND box = WaitForTopWindow(WindowQuery{.ClassName = L"#32770", .Pid = pid, .VisibleOnly = true}, timeout);
  MessageBoxInfo info;
  if (!box) return info;
  info.Window = box;
  info.Caption = WindowText(box);
  info.Text = MessageText(box);
  return info;
}

bool PressButton(const MessageBoxInfo& box, const std::wstring& text) {
  for (HWND child : Children(box.Window)) {
    if (WindowClass(child) == L"Button" && PlainButtonText(Wide(WindowText(child))) == text) return Click(child);
  }
  return false;
}

bool PressButtonId(const MessageBoxInfo& box, int id) {
  HWND button = ::GetDlgItem(box.Window, id);
  return button != nullptr && Click(button);
}

bool AnswerMessageBox(DWORD pid, const std::string& text, int id, Millis timeout) {
  const MessageBoxInfo box = WaitForMessageBox(pid, timeout);
  // The text must match exactly. A box with another text is left open, and no second box is waited
  // for.
  return box && box.Text == text && PressButtonId(box, id);
}

}  // namespace quellox::e2e
