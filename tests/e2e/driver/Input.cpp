#include "driver/Input.h"

namespace quellox::e2e {

namespace {

constexpr DWORD kButtonSettleMs = 30;

void SendMouse(DWORD flags, LONG dx = 0, LONG dy = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  input.mi.dx = dx;
  input.mi.dy = dy;
  ::SendInput(1, &input, sizeof(input));
}

}  // namespace

POINT CursorPos() {
  POINT at{};
  ::GetCursorPos(&at);
  return at;
}

void MoveCursor(POINT to) {
  ::SetCursorPos(to.x, to.y);
  // Also as input, so a window holding the capture gets its WM_MOUSEMOVE.
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, MulDiv(to.x, 65535, width - 1), MulDiv(to.y, 65535, height - 1));
  ::Sleep(kButtonSettleMs);
}

void Press(Button button) {
  SendMouse(button == Button::Left ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN);
  ::Sleep(kButtonSettleMs);
}

void Release(Button button) {
  SendMouse(button == Button::Left ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP);
  ::Sleep(kButtonSettleMs);
}

void ClickAt(POINT at, Button button) {
  MoveCursor(at);
  Press(button);
  Release(button);
}

void Drag(POINT from, POINT to, int steps) {
  MoveCursor(from);
  Press(Button::Left);
  for (int step = 1; step <= steps; ++step) {
    MoveCursor(POINT{from.x + (to.x - from.x) * step / steps, from.y + (to.y - from.y) * step / steps});
  }
  Release(Button::Left);
}

void PressKey(WORD virtualKey) {
  INPUT inputs[2] = {};
  inputs[0].type = INPUT_KEYBOARD;
  inputs[0].ki.wVk = virtualKey;
  inputs[1] = inputs[0];
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(2, inputs, sizeof(INPUT));
  ::Sleep(kButtonSettleMs);
}

}  // namespace quellox::e2e
