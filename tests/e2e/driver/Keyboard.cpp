/*
 * Builds keyboard events for SendInput and reads back what they led to: the focus in another
 * thread and the clipboard's text. TypeText sends characters without virtual keys, while
 * PressChord builds its events from them through Key. Both pause after each SendInput call, so the
 * target has a moment to take the input before the next step.
 */
#include "driver/Keyboard.h"

#include <vector>

#include "driver/Text.h"
#include "driver/Wait.h"

namespace quellox::e2e {

namespace {
constexpr DWORD kKeySettleMs = 40;

INPUT Key(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  // The arrows, Insert, Delete, PgUp/PgDn are the extended keys of a real keyboard.
  switch (key) {
    case VK_INSERT:
    case VK_DELETE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_APPS:
      input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
      break;
    default:
      break;
  }
  return input;
}
}  // namespace

void TypeText(const std::wstring& text) {
  for (const wchar_t character : text) {
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_KEYBOARD;
    // With KEYEVENTF_UNICODE the scan field carries one UTF-16 unit and the virtual key stays 0. A
    // character beyond U+FFFF goes out as its two surrogates, one after the other.
    inputs[0].ki.wScan = static_cast<WORD>(character);
    inputs[0].ki.dwFlags = KEYEVENTF_UNICODE;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    ::SendInput(2, inputs, sizeof(INPUT));
    ::Sleep(kKeySettleMs);
  }
}

void PressChord(std::initializer_list<WORD> keys) {
  std::vector<INPUT> inputs;
  for (WORD key : keys) inputs.push_back(Key(key, false));
  // Ctrl+V becomes Ctrl down, V down, V up, Ctrl up. Sending them in one call keeps other input
  // from getting in between.
  for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) inputs.push_back(Key(*key, true));
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  ::Sleep(kKeySettleMs);
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

HWND WaitForFocusChange(HWND window, HWND from, DWORD timeoutMs) {
  HWND now = nullptr;
  PollUntil(Millis{timeoutMs}, [&] {
    now = FocusOf(window);
    return now != nullptr && now != from;
  });
  // After a timeout now holds the last poll's answer, which may still be from.
  return now != from ? now : nullptr;
}

std::optional<std::string> ClipboardText() {
  std::optional<std::string> text;
  for (int attempt = 0; attempt < 20 && !::OpenClipboard(nullptr); ++attempt) ::Sleep(25);
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
      // The clipboard owns this memory, so the text is copied out while it is locked and the
      // handle is not freed.
      text = Utf8(chars);
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

void ClearClipboard() {
  for (int attempt = 0; attempt < 20 && !::OpenClipboard(nullptr); ++attempt) ::Sleep(25);
  ::EmptyClipboard();
  ::CloseClipboard();
}

}  // namespace quellox::e2e
