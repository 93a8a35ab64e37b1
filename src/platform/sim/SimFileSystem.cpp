#include "platform/sim/SimFileSystem.h"

#include <utility>

namespace quellox {

namespace {

std::string ParentOf(const std::string& path) {
  const std::size_t last = path.find_last_of("\\/");
  return last == std::string::npos ? std::string() : path.substr(0, last);
}

bool IsAbsolute(const std::string& path) {
  return (path.size() >= 2 && path[1] == ':') || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

}  // namespace

std::string SimFileSystem::Resolve(const std::string& path) const {
  return CurrentDir.empty() || IsAbsolute(path) ? path : CurrentDir + "\\" + path;
}

bool SimFileSystem::DirectoryExists(const std::string& path) const {
  return path.empty() || Directories.contains(path);
}

bool SimFileSystem::Writable(const std::string& path) const {
  const std::string parent = ParentOf(path);
  return !ReadOnly && !Locked.contains(path) && DirectoryExists(parent) && !ReadOnlyDirs.contains(parent);
}

bool SimFileSystem::CanCreateFilesIn(const std::string& dir) {
  const std::string resolved = dir.empty() ? CurrentDir : Resolve(dir);
  return !ReadOnly && DirectoryExists(resolved) && !ReadOnlyDirs.contains(resolved);
}

bool SimFileSystem::CreateDirectory(const std::string& dir) {
  const std::string resolved = Resolve(dir);
  if (DirectoryExists(resolved)) return true;
  const std::string parent = ParentOf(resolved);
  if (ReadOnly || !DirectoryExists(parent) || ReadOnlyDirs.contains(parent)) return false;
  Directories.insert(resolved);
  return true;
}

bool SimFileSystem::SetCurrentDirectory(const std::string& dir) {
  if (!DirectoryExists(dir)) return false;
  CurrentDir = dir;
  return true;
}

bool SimFileSystem::TakeSpace(std::size_t bytes) {
  if (SpaceLeft) {
    if (bytes > *SpaceLeft) {
      return false;
    }
    *SpaceLeft -= bytes;
  }
  return true;
}

void SimFileSystem::Store(const std::string& path, std::string bytes) {
  // Every write gets a new time, so stamps of successive versions never compare equal.
  Files[path] = File{std::move(bytes), ++Clock};
}

bool SimFileSystem::Exists(const std::string& path) { return Files.contains(Resolve(path)); }

std::optional<std::string> SimFileSystem::ReadAll(const std::string& path) {
  if (Locked.contains(Resolve(path))) {
    return std::nullopt;
  }
  return Get(path);
}

bool SimFileSystem::Replace(const std::string& relative, std::string_view bytes) {
  const std::string path = Resolve(relative);
  ++ReplaceTries[path];
  // A directory is no file: real systems refuse to rename a file over it.
  if (Directories.contains(path) || !Writable(path) || FailReplace || !TakeSpace(bytes.size())) {
    return false;
  }
  Store(path, std::string(bytes));
  return true;
}

int SimFileSystem::ReplaceAttempts(const std::string& path) const {
  const auto found = ReplaceTries.find(Resolve(path));
  return found == ReplaceTries.end() ? 0 : found->second;
}

bool SimFileSystem::Append(const std::string& relative, std::string_view bytes) {
  const std::string path = Resolve(relative);
  const auto found = Files.find(path);
  if (found == Files.end() || !Writable(path) || !TakeSpace(bytes.size())) {
    return false;
  }
  Store(path, found->second.Bytes + std::string(bytes));
  return true;
}

std::optional<FileStamp> SimFileSystem::Stamp(const std::string& path) {
  const auto found = Files.find(Resolve(path));
  if (found == Files.end()) {
    return std::nullopt;
  }
  return FileStamp{found->second.Bytes.size(), found->second.WriteTime};
}

bool SimFileSystem::Remove(const std::string& relative) {
  const std::string path = Resolve(relative);
  return Writable(path) && Files.erase(path) == 1;
}

void SimFileSystem::AddDirectory(const std::string& path) {
  for (std::string dir = path; !dir.empty(); dir = ParentOf(dir)) {
    Directories.insert(dir);
  }
}

void SimFileSystem::Put(const std::string& relative, std::string_view bytes) {
  const std::string path = Resolve(relative);
  AddDirectory(ParentOf(path));
  Store(path, std::string(bytes));
}

std::optional<std::string> SimFileSystem::Get(const std::string& path) const {
  const auto found = Files.find(Resolve(path));
  if (found == Files.end()) {
    return std::nullopt;
  }
  return found->second.Bytes;
}

std::vector<std::string> SimFileSystem::Paths() const {
  std::vector<std::string> paths;
  for (const auto& [path, file] : Files) {
    paths.push_back(path);
  }
  return paths;
}

}  // namespace quellox
