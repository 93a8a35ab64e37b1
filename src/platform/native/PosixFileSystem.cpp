/*
 * Implements the file operations on POSIX calls, for regular files in the main. Replace writes a
 * temporary file beside the target and renames it over, so that a reader opening the path gets
 * either the old or the new content. Append writes in place and cuts the file back when a write
 * fails. Fd closes descriptors on early returns too, and errors reach the caller as false, nullopt
 * or null.
 */
#include "platform/native/PosixFileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace quellox {

namespace {

// Owns a file descriptor.
class Fd {
 public:
  explicit Fd(int fd) : Value(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (Value >= 0) {
      ::close(Value);
    }
  }
  int Get() const { return Value; }
  explicit operator bool() const { return Value >= 0; }
  // Closes now, reporting failure (a late write error can show up only here).
  bool Close() {
    const int fd = Value;
    // Cleared before closing, so that the destructor does not close the number again after another
    // thread may have been given it.
    Value = -1;
    return ::close(fd) == 0;
  }

 private:
  int Value;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    // write may take fewer bytes than asked for; the next round continues with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// "a/b.txt" gives "a", "/b.txt" gives "/", and "b.txt" gives ".".
std::string DirectoryOf(const std::string& path) {
  const std::size_t last = path.find_last_of('/');
  if (last == std::string::npos) {
    return ".";
  }
  return last == 0 ? "/" : path.substr(0, last);
}

// A name no other writer in this or another process picks at the same time.
std::string TemporaryName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace

bool PosixFileSystem::Exists(const std::string& path) {
  // A directory or device does not count as existing here.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> PosixFileSystem::ReadAll(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    return std::nullopt;
  }
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    if (got == 0) {
      return bytes;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

bool PosixFileSystem::Replace(const std::string& path, std::string_view bytes) {
  struct stat old {};
  const bool hadOld = ::stat(path.c_str(), &old) == 0;
  // A missing target is fine, but a device or pipe is refused, since the rename would put a
  // regular file in its place.
  if (hadOld && !S_ISREG(old.st_mode)) {
    return false;
  }
  std::string temporary;
  int rawFd = -1;
  for (int attempt = 0; attempt < 100 && rawFd < 0; ++attempt) {
    temporary = TemporaryName(path);
    // O_EXCL refuses a name already in use, such as a leftover of an earlier process with the same
    // id. The loop then tries the next counter value, up to 100 times.
    rawFd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (rawFd < 0 && errno != EEXIST) {
      return false;
    }
  }
  Fd fd(rawFd);
  if (!fd) {
    return false;
  }
  // The new version keeps the permissions of the old one.
  bool ok =
      (!hadOld || ::fchmod(fd.Get(), old.st_mode & 07777) == 0) && WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
  // Close stands first so that it runs even after a failed step. The data was synced before the
  // rename below, so that after a crash the name does not lead to content that never reached the
  // disk.
  ok = fd.Close() && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  // Make the rename itself durable; the file is already in place if this fails.
  if (Fd dir(::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) {
    ::fsync(dir.Get());
  }
  return true;
}

bool PosixFileSystem::Append(const std::string& path, std::string_view bytes) {
  // Without O_CREAT a missing file is a failure; Append does not create it.
  Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  struct stat info {};
  // The size taken here is what a failed write is cut back to.
  if (!fd || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return false;
  }
  if (!WriteAll(fd.Get(), bytes)) {
    // All or nothing: a torn record would corrupt the file for every later reader.
    while (::ftruncate(fd.Get(), info.st_size) != 0 && errno == EINTR) {
    }
    return false;
  }
  return true;
}

std::optional<FileStamp> PosixFileSystem::Stamp(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return FileStamp{static_cast<std::uint64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

bool PosixFileSystem::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool PosixFileSystem::CanCreateFilesIn(const std::string& dir) {
  // An empty dir stands for the current directory.
  const std::string probe =
      (dir.empty() ? std::string(".") : dir) + "/.quellox-write-test-" + std::to_string(::getpid());
  // Really creating a file also notices a read-only file system, which permission bits would not
  // show.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

bool PosixFileSystem::CreateDirectory(const std::string& dir) {
  // Creates one level only, open to the owner alone. Looking for an existing directory after the
  // attempt means that another process creating it first still counts as success.
  if (::mkdir(dir.c_str(), 0700) == 0) return true;
  struct stat info {};
  return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::unique_ptr<FileLock> PosixFileSystem::LockFile(const std::string& path) {
  struct PosixLock final : FileLock {
    explicit PosixLock(int fd) : Handle(fd) {}
    // Closing the descriptor releases the lock, so it lasts as long as the returned object. The
    // file itself stays behind.
    Fd Handle;
  };
  // Every open is a description of its own, so a second lock in this process is refused too.
  auto lock = std::make_unique<PosixLock>(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  // LOCK_NB makes a lock held elsewhere fail at once instead of waiting for it.
  if (!lock->Handle || ::flock(lock->Handle.Get(), LOCK_EX | LOCK_NB) != 0) return nullptr;
  return lock;
}

}  // namespace quellox
