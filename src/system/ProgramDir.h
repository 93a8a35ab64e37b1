// The directory of the running program.
#pragma once

#include <string>
#include <string_view>

namespace quellox {

// executablePath up to its last backslash or slash, without it; a root keeps its
// separator ("C:\" for "C:\x.exe"). Empty when the path names no directory.
std::string GetProgramDir(std::string_view executablePath);

}  // namespace quellox
