/*
 * Cuts an executable path down to its folder.
 */
#include "system/ProgramDir.h"

namespace quellox {

std::string GetProgramDir(std::string_view executablePath) {
  const std::size_t last = executablePath.find_last_of("\\/");
  if (last == std::string_view::npos) {
    return {};
  }
  // "\x.exe" has its separator at 0 and keeps it; "C:\a\x.exe" gives "C:\a".
  const bool isRoot = last == 0 || (last == 2 && executablePath[1] == ':');
  return std::string(executablePath.substr(0, isRoot ? last + 1 : last));
}

}  // namespace quellox
