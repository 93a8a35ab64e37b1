/*
 * Runs PosixFileSystem against real files in a fresh temporary directory. PosixPlace lends such a
 * directory to the shared FileSystemContract suite, while PosixFileSystemTest adds cases that need
 * POSIX means: permissions, file size limits and changed user ids. The failure cases may run the
 * write in a forked child, so that a limit or dropped rights end with it, and the parent then
 * inspects what is left in the directory. A child's verdict comes back as its exit status.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "FileSystemContract.h"
#include "platform/native/PosixFileSystem.h"

namespace quellox {
namespace {

namespace fs = std::filesystem;

// A directory of its own under the system's temporary one, made current while a test runs.
class PosixPlace {
 public:
  // mkdtemp puts the real name into pattern in place of the X's. dir_ is set before the change of
  // directory, so Leave can still delete it when that step fails.
  bool Enter() {
    std::string pattern = (fs::temp_directory_path() / "quellox-fs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    dir_ = pattern;
    previous_ = fs::current_path();
    std::error_code error;
    fs::current_path(dir_, error);
    return !error;
  }
  // Goes back before deleting, so the process does not stay in a removed directory. An empty path
  // means Enter stopped early, and that step is skipped.
  void Leave() {
    std::error_code error;
    if (!previous_.empty()) fs::current_path(previous_, error);
    if (!dir_.empty()) fs::remove_all(dir_, error);
  }
  FileSystem& Files() { return files_; }
  // Leaves out subdirectories; the set makes the result independent of the order in which the
  // directory is read.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (!entry.is_directory()) names.insert(entry.path().filename().string());
    }
    return names;
  }
  // Moves the write time back past the clock's grain rather than waiting for it.
  void LetTimePass(const std::string& path) {
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::seconds(5));
  }

 private:
  fs::path dir_;
  fs::path previous_;
  PosixFileSystem files_;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Posix, FileSystemContract, PosixPlace);

namespace {

// Makes one directory per test and, unlike PosixPlace, leaves the working directory alone, so
// tests pass full paths from PathOf.
class PosixFileSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quellox-fs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // Others may need to enter it (see RunUnprivileged).
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  }
  // Gives the owner its rights back first: a test may have made the directory read-only, and its
  // entries could then not be removed.
  void TearDown() override {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }

  std::string PathOf(const std::string& name) const { return (dir / name).string(); }
  // The unnamed stream closes at the end of the statement, so the bytes are on file when Write
  // returns.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
  }
  // A file that cannot be opened also reads as "".
  std::string Read(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Sorted because directory order is unspecified. Any entry counts, so a leftover temporary shows
  // up in the comparison.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
  PosixFileSystem files;
};

TEST_F(PosixFileSystemTest, ReplaceKeepsThePermissionsOfTheOldFile) {
  Write("f.txt", "old");
  fs::permissions(PathOf("f.txt"), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(files.Replace(PathOf("f.txt"), "new"));
  EXPECT_EQ(fs::status(PathOf("f.txt")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Runs check in a child process whose files cannot grow past maxFileSize bytes, as on a
// full disk. Answers what check answered.
bool RunWithFileSizeLimit(rlim_t maxFileSize, const std::function<bool()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{maxFileSize, maxFileSize};
    // A write past the limit raises SIGXFSZ, which by default kills the process. Ignored, it lets
    // the write fail with an error that the code under test can answer.
    const bool limited = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    // _Exit skips the exit handlers and stream buffers copied from the test process. A limit that
    // could not be set counts as false.
    std::_Exit(limited && check() ? 0 : 1);
  }
  int status = 0;
  // A failed fork gives -1 and a crashed child fails WIFEXITED, so both answer false.
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PosixFileSystemTest, ReplaceOnFullDiskKeepsOldFileAndLeavesNoTemporary) {
  Write("f.txt", "old");
  const std::string path = PathOf("f.txt");
  // The new text has 14 bytes and the limit is 4, so it cannot be written whole. The check is
  // negated: true means that Replace answered false.
  EXPECT_TRUE(RunWithFileSizeLimit(4, [&] { return !PosixFileSystem().Replace(path, "new and longer"); }));
  EXPECT_EQ(Read("f.txt"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"f.txt"});
}

TEST_F(PosixFileSystemTest, ShortAppendIsUndone) {
  Write("log.txt", "a\r\n");
  const std::string path = PathOf("log.txt");
  // The log holds 3 bytes and the record 8. A limit of 6 leaves room for just 3 of them, and those
  // must be gone again afterwards.
  EXPECT_TRUE(RunWithFileSizeLimit(6, [&] { return !PosixFileSystem().Append(path, "record\r\n"); }));
  EXPECT_EQ(Read("log.txt"), "a\r\n");
}

// Runs check without the rights that would let root write anywhere: in a child that
// has dropped to the "nobody" user when we are root. Answers what check answered.
bool RunUnprivileged(const std::function<bool()>& check) {
  // Permission bits already bind an ordinary user, so no child is needed.
  if (::geteuid() != 0) {
    return check();
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first, since setgid would be refused once setuid has given up root.
    const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
    std::_Exit(dropped && check() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PosixFileSystemTest, ReplaceInReadOnlyDirectoryKeepsOldFile) {
  Write("f.txt", "old");
  // The file itself is open to everyone, so a refusal can come only from the directory.
  fs::permissions(PathOf("f.txt"), fs::perms::all);
  // The execute bits let the dropped user reach the file, while nobody has the right to add or
  // rename entries.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  const std::string path = PathOf("f.txt");
  EXPECT_TRUE(RunUnprivileged([&] {
    PosixFileSystem unprivileged;
    return !unprivileged.Replace(path, "new");
  }));
  EXPECT_EQ(Read("f.txt"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"f.txt"});
}

}  // namespace
}  // namespace quellox
