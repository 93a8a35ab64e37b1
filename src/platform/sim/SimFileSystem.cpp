/*
 * Keeps files as byte strings in a map keyed by resolved path, and directories as a set of paths.
 * The file operations resolve their path, check the injected faults and change a file only when
 * none applies; their writes end in Store, which stamps them from a counter instead of real time.
 * Holds are timed on the event loop given to SetClock, so waiting one out moves that loop's clock.
 */
#include "platform/sim/SimFileSystem.h"

#include <utility>

namespace quellox {

namespace {

// A bare name and a file directly under a leading separator both give the empty string, which
// DirectoryExists accepts as existing.
std::string ParentOf(const std::string& path) {
  const std::size_t last = path.find_last_of("\\/");
  return last == std::string::npos ? std::string() : path.substr(0, last);
}

// A drive letter with a colon is enough, so C:x counts as absolute too.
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
  // Only the direct parent is checked for a read-only mark, not the directories above it. The file
  // itself need not exist.
  return !ReadOnly && !Locked.contains(path) && DirectoryExists(parent) && !ReadOnlyDirs.contains(parent);
}

void SimFileSystem::HoldFor(const std::string& path, int milliseconds) {
  // Stores the end of the hold, not its length: 300 ms asked for at clock time 1,000 is kept as
  // 1,300.
  Holds[Resolve(path)] = (Clock_ ? Clock_->TickMs() : 0) + milliseconds;
}

bool SimFileSystem::InTheWay(const std::string& resolved) {
  if (Locked.contains(resolved)) return true;
  const auto held = Holds.find(resolved);
  if (held == Holds.end()) return false;
  const std::int64_t now = Clock_ ? Clock_->TickMs() : 0;
  const std::int64_t left = held->second - now;
  // A hold longer than the limit costs the full wait, fails and stays in place. One that ends
  // within the limit is slept out and forgotten, and the caller goes on.
  if (left > kFileHoldWaitMs) {
    if (Clock_) Clock_->Sleep(kFileHoldWaitMs);
    return true;
  }
  if (left > 0 && Clock_) Clock_->Sleep(static_cast<int>(left));
  Holds.erase(held);
  return false;
}

bool SimFileSystem::CanCreateFilesIn(const std::string& dir) {
  const std::string resolved = dir.empty() ? CurrentDir : Resolve(dir);
  return !ReadOnly && DirectoryExists(resolved) && !ReadOnlyDirs.contains(resolved);
}

bool SimFileSystem::CreateDirectory(const std::string& dir) {
  const std::string resolved = Resolve(dir);
  // An existing directory counts as success even on a read-only system. Otherwise just one level
  // is created, so the parent must exist already.
  if (DirectoryExists(resolved)) return true;
  const std::string parent = ParentOf(resolved);
  if (ReadOnly || !DirectoryExists(parent) || ReadOnlyDirs.contains(parent)) return false;
  Directories.insert(resolved);
  return true;
}

std::unique_ptr<FileLock> SimFileSystem::LockFile(const std::string& relative) {
  // Shares ownership of the set of held paths, so a lock may safely be destroyed after the file
  // system that gave it out.
  struct SimLock final : FileLock {
    SimLock(std::shared_ptr<std::set<std::string>> held, std::string path)
        : Held(std::move(held)), Path(std::move(path)) {}
    ~SimLock() override { Held->erase(Path); }
    std::shared_ptr<std::set<std::string>> Held;
    std::string Path;
  };
  const std::string path = Resolve(relative);
  if (Locked.contains(path) || HeldLocks.Held->contains(path)) return nullptr;
  if (const auto held = Holds.find(path); held != Holds.end()) {
    // Unlike InTheWay, this does not wait: a hold that is still running refuses the lock at once.
    if (Clock_ && Clock_->TickMs() < held->second) return nullptr;
    Holds.erase(held);
  }
  // An existing file can be locked without write access; a missing one needs a place where it
  // could be created. Locking adds no entry to Files.
  if (!Files.contains(path) && !Writable(path)) return nullptr;
  HeldLocks.Held->insert(path);
  return std::make_unique<SimLock>(HeldLocks.Held, path);
}

bool SimFileSystem::SetCurrentDirectory(const std::string& dir) {
  // The directory is looked up as given, not resolved against the previous current directory.
  if (!DirectoryExists(dir)) return false;
  CurrentDir = dir;
  return true;
}

// Writers ask this last, because success spends the bytes at once. With 10 left, a write of 6
// leaves 4; a further write of 5 fails and still leaves 4.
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
  // Checking for the file first means that a hold on a path without a file costs no wait.
  if (Files.contains(Resolve(path)) && InTheWay(Resolve(path))) {
    return std::nullopt;
  }
  return Get(path);
}

bool SimFileSystem::Replace(const std::string& relative, std::string_view bytes) {
  const std::string path = Resolve(relative);
  ++ReplaceTries[path];
  // A directory is no file: real systems refuse to rename a file over it.
  if (Directories.contains(path) || InTheWay(path) || !Writable(path) || FailReplace || !TakeSpace(bytes.size())) {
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
  // Append never creates a file, and only the added bytes are charged against the space left.
  if (found == Files.end() || InTheWay(path) || !Writable(path) || !TakeSpace(bytes.size())) {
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
  // Locks and holds do not matter here. The write time tells apart two versions of the same size.
  return FileStamp{found->second.Bytes.size(), found->second.WriteTime};
}

bool SimFileSystem::Remove(const std::string& relative) {
  const std::string path = Resolve(relative);
  return Writable(path) && Files.erase(path) == 1;
}

void SimFileSystem::AddDirectory(const std::string& path) {
  // Adds every ancestor as well, until no parent is left: C:\a\b adds C:\a\b, C:\a and C:.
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
