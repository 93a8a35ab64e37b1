#include "engine/SystemProcesses.h"

#include <algorithm>

namespace quellox {
namespace {

constexpr std::string_view kSystemProcesses[] = {
    "csrss.exe",   "smss.exe", "wininit.exe",  "winlogon.exe",    "services.exe", "lsass.exe",
    "svchost.exe", "dwm.exe",  "explorer.exe", "fontdrvhost.exe", "sihost.exe",   "ctfmon.exe",
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool IsSystemProcessName(std::string_view fileName) {
  return std::any_of(std::begin(kSystemProcesses), std::end(kSystemProcesses), [&](std::string_view name) {
    return name.size() == fileName.size() &&
           std::equal(name.begin(), name.end(), fileName.begin(), [](char a, char b) { return a == LowerAscii(b); });
  });
}

}  // namespace quellox
