#include "engine/SystemProcesses.h"

#include <algorithm>

#include "system/StringFunctions.h"

namespace quellox {
namespace {

// The session's and the shell's own processes. ApplicationFrameHost.exe owns the frame of
// every Store app, so a rule picked on one Store app would end them all; the shell's hosts
// (start menu, search, touch keyboard, lock screen) and the brokers of every packaged app
// come back only after a new logon or not at all.
constexpr std::string_view kSystemProcesses[] = {
    "csrss.exe",
    "smss.exe",
    "wininit.exe",
    "winlogon.exe",
    "services.exe",
    "lsass.exe",
    "svchost.exe",
    "dwm.exe",
    "explorer.exe",
    "fontdrvhost.exe",
    "sihost.exe",
    "ctfmon.exe",
    "ApplicationFrameHost.exe",
    "StartMenuExperienceHost.exe",
    "ShellExperienceHost.exe",
    "SearchHost.exe",
    "SearchApp.exe",
    "TextInputHost.exe",
    "LockApp.exe",
    "RuntimeBroker.exe",
    "taskhostw.exe",
    "conhost.exe",
};

}  // namespace

bool IsSystemProcessName(std::string_view fileName) {
  return std::any_of(std::begin(kSystemProcesses), std::end(kSystemProcesses),
                     [&](std::string_view name) { return EqualsNoCase(name, fileName); });
}

bool IsUnderWindowsDir(std::string_view imagePath, std::string_view windowsDir) {
  while (!windowsDir.empty() && (windowsDir.back() == '\\' || windowsDir.back() == '/')) windowsDir.remove_suffix(1);
  if (windowsDir.empty() || imagePath.size() <= windowsDir.size()) return false;
  return imagePath[windowsDir.size()] == '\\' && EqualsNoCase(imagePath.substr(0, windowsDir.size()), windowsDir);
}

}  // namespace quellox
