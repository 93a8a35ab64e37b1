// The single-instance test of the main routine.
#pragma once

#include "ports/Platform.h"

namespace quellox {

inline constexpr const char* kInstanceMutexName = "Quellox";
inline constexpr const char* kMainWindowClass = "TFrmQuellox";

// Without command-line arguments only one instance runs: a second start shows the
// first instance's main window and must end at once (exit code 0). Returns true
// when this process is such a second start. Any argument skips the test.
bool IsSecondInstance(Platform& platform, bool hasArguments);

}  // namespace quellox
