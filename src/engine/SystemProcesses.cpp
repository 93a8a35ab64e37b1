#include "engine/SystemProcesses.h"

#include <algorithm>

#include "system/StringFunctions.h"

namespace quellox {
namespace {

constexpr std::string_view kSystemProcesses[] = {
    "csrss.exe",   "smss.exe", "wininit.exe",  "winlogon.exe",    "services.exe", "lsass.exe",
    "svchost.exe", "dwm.exe",  "explorer.exe", "fontdrvhost.exe", "sihost.exe",   "ctfmon.exe",
};

}  // namespace

bool IsSystemProcessName(std::string_view fileName) {
  return std::any_of(std::begin(kSystemProcesses), std::end(kSystemProcesses),
                     [&](std::string_view name) { return EqualsNoCase(name, fileName); });
}

}  // namespace quellox
