// Processes that a rule may never end: ending them takes down the session or the shell.
#pragma once

#include <string_view>

namespace quellox {

// Whether fileName (an image file name such as "svchost.exe") is one of them; letter
// case does not count, as in file names on Windows.
bool IsSystemProcessName(std::string_view fileName);

// Whether imagePath (a drive-letter path) lies inside windowsDir (C:\Windows), letter case
// aside. Everything there belongs to the system, whatever its name.
bool IsUnderWindowsDir(std::string_view imagePath, std::string_view windowsDir);

}  // namespace quellox
