#include "system/DataFolder.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quellox {
namespace {

// The date on a database's first line, after an optional UTF-8 mark; nothing when the
// line holds anything but digits.
std::optional<std::int64_t> DatabaseDate(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::string_view line = bytes.substr(0, bytes.find_first_of("\r\n"));
  if (line.empty() || line.size() > 10) return std::nullopt;
  std::int64_t date = 0;
  for (const char c : line) {
    if (c < '0' || c > '9') return std::nullopt;
    date = date * 10 + (c - '0');
  }
  return date;
}

}  // namespace

std::string ChooseDataFolder(FileSystem& files, Shell& shell, const std::string& programDir) {
  if (files.CanCreateFilesIn(programDir)) return programDir;
  const std::string local = shell.LocalAppDataDir();
  if (local.empty()) return programDir;
  const std::string folder = local + "\\" + kDataFolderName;
  if (!files.CreateDirectory(folder) || !files.CanCreateFilesIn(folder)) return programDir;
  return folder;
}

void SeedPublicDatabase(FileSystem& files, const std::string& shippedPath, const std::string& localPath) {
  const std::optional<std::string> shipped = files.ReadAll(shippedPath);
  if (!shipped) return;
  if (const std::optional<std::string> local = files.ReadAll(localPath)) {
    const std::optional<std::int64_t> localDate = DatabaseDate(*local);
    // A local database without a date is no database the program can start with.
    if (localDate && DatabaseDate(*shipped).value_or(0) <= *localDate) return;
  }
  files.Replace(localPath, *shipped);
}

}  // namespace quellox
