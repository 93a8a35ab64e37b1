// Real key input with modifiers, where the keyboard focus is, and the clipboard, as a
// user's keyboard and paste would meet them.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace quellox::e2e {

// Presses the keys in order and releases them in reverse (Ctrl+Shift+Tab is
// {VK_CONTROL, VK_SHIFT, VK_TAB}), through SendInput.
void PressChord(std::initializer_list<WORD> keys);
// Types text where the keyboard focus is, one character at a time, as an input method
// delivers it (KEYEVENTF_UNICODE): Chinese needs no keyboard layout.
void TypeText(const std::wstring& text);
// The control that has the keyboard focus in window's thread, or nullptr.
HWND FocusOf(HWND window);
// Waits until the focus in window's thread is on a control other than from (or any
// control when from is nullptr); the new one or nullptr.
HWND WaitForFocusChange(HWND window, HWND from, DWORD timeoutMs = 2000);
// The clipboard's text, or nothing when it holds none.
std::optional<std::string> ClipboardText();
void ClearClipboard();

}  // namespace quellox::e2e
