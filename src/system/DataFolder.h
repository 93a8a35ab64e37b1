// Where the program keeps the files it writes: the rule files and the block log.
#pragma once

#include <string>
#include <vector>

#include "ports/FileSystem.h"
#include "ports/Shell.h"

namespace quellox {

inline constexpr const char* kDataFolderName = "Quellox";

struct DataFolder {
  std::string Dir;
  bool Writable = false;  // files can be made there now
};

// The folder that holds the user's files (userFiles: the names of their rules and block
// log) wins, so neither a program folder that becomes writable nor one that turns
// read-only leaves them behind: Quellox in the user's local application data folder once
// it holds them and can be written; otherwise the program folder when we can make files
// there (portable use, as it always was); otherwise that local folder, made when missing.
// An installed copy under Program Files, or one that an ordinary user runs from a folder
// an administrator made, cannot write next to itself (the manifest's asInvoker turns the
// VirtualStore off). Where neither can be written, the one that holds the user's files,
// to read them, and Writable false.
DataFolder ChooseDataFolder(FileSystem& files, Shell& shell, const std::string& programDir,
                            const std::vector<std::string>& userFiles);

// A data folder other than the program folder takes the user's files from it as long as
// it holds none of them: the first start after the program folder turned read-only. (The
// database is seeded by SeedPublicDatabase, newer over older.)
void SeedUserFiles(FileSystem& files, const std::string& programDir, const std::string& dataDir,
                   const std::vector<std::string>& userFiles);

}  // namespace quellox
