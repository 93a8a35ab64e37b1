// Starting the program at logon, through a value under the current user's Run key.
#pragma once

#include <string>

#include "ports/Registry.h"

namespace quellox {

inline constexpr const char* kRunKeyPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// True when the Run value holds a non-empty text. A value of another type is not a
// command the system would run, so it counts as off.
bool IsAutoStartOn(Registry& registry, const std::string& valueName);

// The Run value for the program at exePath: the path in quotes. Unquoted, a path with a
// space reaches the program split into arguments (and a start with arguments is meant to
// run a further copy), and C:\Program.exe could stand in for C:\Program Files\....
std::string AutoStartCommand(const std::string& exePath);

// On: writes AutoStartCommand(exePath) unless the value already holds exactly that text.
// Off: deletes the value when present. Failures are swallowed.
void SetAutoStart(Registry& registry, const std::string& valueName, bool on, const std::string& exePath);

// An earlier version wrote the path without quotes: the value is rewritten with them,
// still naming the program it named. Failures are swallowed.
void QuoteAutoStart(Registry& registry, const std::string& valueName);

}  // namespace quellox
