// Where the program keeps the files it writes: the rule files and the block log.
#pragma once

#include <string>

#include "ports/FileSystem.h"
#include "ports/Shell.h"

namespace quellox {

inline constexpr const char* kDataFolderName = "Quellox";

// The program folder when we can make files there (portable use, as it always was);
// otherwise Quellox in the user's local application data folder, made when missing. An
// installed copy under Program Files, or one that an ordinary user runs from a folder an
// administrator made, cannot write next to itself (the manifest's asInvoker turns the
// VirtualStore off). The program folder when neither can be written.
std::string ChooseDataFolder(FileSystem& files, Shell& shell, const std::string& programDir);

// The database shipped with the program seeds the one in the data folder: copied when
// there is none there or when the shipped one is newer (its first line, the date, is
// larger). A database downloaded since stays as long as it is the newer one.
void SeedPublicDatabase(FileSystem& files, const std::string& shippedPath, const std::string& localPath);

}  // namespace quellox
