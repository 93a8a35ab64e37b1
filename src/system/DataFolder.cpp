#include "system/DataFolder.h"

#include <optional>

namespace quellox {
namespace {

bool HoldsAnyOf(FileSystem& files, const std::string& dir, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (files.Exists(dir + "\\" + name)) return true;
  }
  return false;
}

}  // namespace

DataFolder ChooseDataFolder(FileSystem& files, Shell& shell, const std::string& programDir,
                            const std::vector<std::string>& userFiles) {
  const std::string localAppData = shell.LocalAppDataDir();
  const std::string local = localAppData.empty() ? std::string() : localAppData + "\\" + kDataFolderName;
  const bool localHoldsUserFiles = !local.empty() && HoldsAnyOf(files, local, userFiles);
  if (localHoldsUserFiles && files.CanCreateFilesIn(local)) return {local, true};
  if (files.CanCreateFilesIn(programDir)) return {programDir, true};
  if (!local.empty() && files.CreateDirectory(local) && files.CanCreateFilesIn(local)) return {local, true};
  // A folder we may not write is no reason to show an empty one instead of the user's.
  const bool readLocal = localHoldsUserFiles && !HoldsAnyOf(files, programDir, userFiles);
  return {readLocal ? local : programDir, false};
}

void SeedUserFiles(FileSystem& files, const std::string& programDir, const std::string& dataDir,
                   const std::vector<std::string>& userFiles) {
  // Copied as a set, the log with the file beside it that names each block's rule.
  if (dataDir == programDir || HoldsAnyOf(files, dataDir, userFiles)) return;
  for (const std::string& name : userFiles) {
    if (const std::optional<std::string> bytes = files.ReadAll(programDir + "\\" + name)) {
      files.Replace(dataDir + "\\" + name, *bytes);
    }
  }
}

}  // namespace quellox
