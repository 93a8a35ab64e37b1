#include "driver/Input.h"

namespace quellox::e2e {

namespace {

constexpr DWORD kButtonSettleMs = 30;

// Where the driver last put the pointer. Wine's cursor is not only ours: a program that
// handles an old pointer event of the X server late (a window just shown under the spot
// where the pointer was) moves the cursor back there, and a button event without a
// position would land in that window instead. Every event carries this point.
POINT pointer{};

// SendInput's absolute coordinates: 0..65535 across the primary screen.
void SendMouse(DWORD flags, POINT at) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  input.mi.dx = MulDiv(at.x, 65535, ::GetSystemMetrics(SM_CXSCREEN) - 1);
  input.mi.dy = MulDiv(at.y, 65535, ::GetSystemMetrics(SM_CYSCREEN) - 1);
  ::SendInput(1, &input, sizeof(input));
}

}  // namespace

POINT CursorPos() {
  POINT at{};
  ::GetCursorPos(&at);
  return at;
}

void MoveCursor(POINT to) {
  pointer = to;
  ::SetCursorPos(to.x, to.y);
  // Also as input, so a window holding the capture gets its WM_MOUSEMOVE.
  SendMouse(0, to);
  ::Sleep(kButtonSettleMs);
}

void Press(Button button) {
  SendMouse(button == Button::Left ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN, pointer);
  ::Sleep(kButtonSettleMs);
}

void Release(Button button) {
  SendMouse(button == Button::Left ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP, pointer);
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
