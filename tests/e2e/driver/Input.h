// Real pointer input: the cursor is moved with SetCursorPos and buttons go through
// SendInput, so the target sees exactly what a user's mouse would produce.
#pragma once

#include <windows.h>

namespace quellox::e2e {

enum class Button { Left, Right };

POINT CursorPos();
void MoveCursor(POINT to);
void Press(Button button);
void Release(Button button);
void ClickAt(POINT at, Button button = Button::Left);
// Press at from, move there in steps (each delivered as input), release at to.
void Drag(POINT from, POINT to, int steps = 12);
void PressKey(WORD virtualKey);

}  // namespace quellox::e2e
