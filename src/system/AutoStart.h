// Starting the program at logon, through a value under the current user's Run key.
#pragma once

#include <string>

#include "ports/Registry.h"

namespace quellox {

inline constexpr const char* kRunKeyPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Where Task Manager and Settings → Startup apps switch a Run entry off (Windows 8 and
// later): a REG_BINARY of the same name whose first byte is odd, the Run value left as it is.
inline constexpr const char* kStartupApprovedRunPath =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// True when the Run value names the program at exePath (quoted or not, letter case
// aside) and Task Manager has not switched it off. A value of another type is not a
// command the system would run, so it counts as off.
bool IsAutoStartOn(Registry& registry, const std::string& valueName, const std::string& exePath);

// Whether Task Manager switched the entry off.
bool IsAutoStartDisabledByUser(Registry& registry, const std::string& valueName);

// The Run value for the program at exePath: the path in quotes. Unquoted, a path with a
// space reaches the program split into arguments (and a start with arguments is meant to
// run a further copy), and C:\Program.exe could stand in for C:\Program Files\....
std::string AutoStartCommand(const std::string& exePath);

// On: writes AutoStartCommand(exePath) unless the value already holds exactly that text,
// and drops Task Manager's switch-off, which would keep the entry from running.
// Off: deletes the value and Task Manager's record of it when present. Failures are swallowed.
void SetAutoStart(Registry& registry, const std::string& valueName, bool on, const std::string& exePath);

// An earlier version wrote the path without quotes: the value is rewritten with them,
// still naming the program it named. Failures are swallowed.
void QuoteAutoStart(Registry& registry, const std::string& valueName);

}  // namespace quellox
