// The program around its windows: builds the main window and the rule editor for the app,
// runs the message loop and answers its exit code.
#pragma once

#include <functional>

#include "ports/Platform.h"

namespace quellox {

// The exit code of a start-up that could not build its windows.
inline constexpr int kStartupFailedExitCode = 1;

// Tells the message boxes which windows own them, once the windows exist.
using SetDialogOwners = std::function<void(WindowHandle main, WindowHandle editor)>;

// A failure while building the windows (a picture that does not load, a window class that
// does not register) is shown through platform.dialogs with its reason and ends the
// program with kStartupFailedExitCode.
int RunProgram(Platform& platform, const SetDialogOwners& setDialogOwners);

}  // namespace quellox
