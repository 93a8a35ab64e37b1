// Starting the program at logon, through a value under the current user's Run key.
#pragma once

#include <string>

#include "ports/Registry.h"

namespace quellox {

inline constexpr const char* kRunKeyPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// True when the Run value holds a non-empty text. A value of another type is not a
// command the system would run, so it counts as off.
bool IsAutoStartOn(Registry& registry, const std::string& valueName);

// On: writes command unless the value already holds exactly that text. Off: deletes
// the value when present. Failures are swallowed.
void SetAutoStart(Registry& registry, const std::string& valueName, bool on, const std::string& command);

}  // namespace quellox
