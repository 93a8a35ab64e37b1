// Real pointer input: the cursor is moved with SetCursorPos and buttons go through
// SendInput, so the target sees exactly what a user's mouse would produce. Each event
// names its point, so a click lands where the driver put the pointer even when some other
// program moved Wine's cursor meanwhile.
#pragma once

#include <windows.h>

namespace quellox::e2e {

enum class Button { Left, Right };

POINT CursorPos();
void MoveCursor(POINT to);
// At the point of the last MoveCursor.
void Press(Button button);
void Release(Button button);
void ClickAt(POINT at, Button button = Button::Left);
// Press at from, move there in steps (each delivered as input), release at to.
void Drag(POINT from, POINT to, int steps = 12);
void PressKey(WORD virtualKey);

}  // namespace quellox::e2e
