#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/native/PosixFileSystem.h"

namespace quellox {
namespace {

namespace fs = std::filesystem;

class PosixFileSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quellox-fs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // Others may need to enter it (see RunUnprivileged).
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  }
  void TearDown() override {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }

  std::string PathOf(const std::string& name) const { return (dir / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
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

TEST_F(PosixFileSystemTest, ReplaceCreatesAndReplacesWithoutLeavingTemporaries) {
  const std::string bytes(
      "\xEF\xBB\xBF"
      "a\r\n\0b",
      8);
  ASSERT_TRUE(files.Replace(PathOf("f.txt"), bytes));
  EXPECT_EQ(Read("f.txt"), bytes);
  ASSERT_TRUE(files.Replace(PathOf("f.txt"), "new"));
  EXPECT_EQ(files.ReadAll(PathOf("f.txt")), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"f.txt"});
}

TEST_F(PosixFileSystemTest, ReplaceKeepsThePermissionsOfTheOldFile) {
  Write("f.txt", "old");
  fs::permissions(PathOf("f.txt"), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(files.Replace(PathOf("f.txt"), "new"));
  EXPECT_EQ(fs::status(PathOf("f.txt")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PosixFileSystemTest, ReplaceIntoMissingDirectoryFailsAndCreatesNothing) {
  EXPECT_FALSE(files.Replace(PathOf("nodir/f.txt"), "x"));
  EXPECT_FALSE(fs::exists(dir / "nodir"));
  EXPECT_TRUE(Names().empty());
}

TEST_F(PosixFileSystemTest, ReplaceOfADirectoryFails) {
  fs::create_directory(dir / "sub");
  EXPECT_FALSE(files.Replace(PathOf("sub"), "x"));
  EXPECT_TRUE(fs::is_directory(dir / "sub"));
  EXPECT_EQ(Names(), std::vector<std::string>{"sub"});
}

// Runs check in a child process whose files cannot grow past maxFileSize bytes, as on a
// full disk. Answers what check answered.
bool RunWithFileSizeLimit(rlim_t maxFileSize, const std::function<bool()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{maxFileSize, maxFileSize};
    const bool limited = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    std::_Exit(limited && check() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PosixFileSystemTest, ReplaceOnFullDiskKeepsOldFileAndLeavesNoTemporary) {
  Write("f.txt", "old");
  const std::string path = PathOf("f.txt");
  EXPECT_TRUE(RunWithFileSizeLimit(4, [&] { return !PosixFileSystem().Replace(path, "new and longer"); }));
  EXPECT_EQ(Read("f.txt"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"f.txt"});
}

TEST_F(PosixFileSystemTest, ShortAppendIsUndone) {
  Write("log.txt", "a\r\n");
  const std::string path = PathOf("log.txt");
  EXPECT_TRUE(RunWithFileSizeLimit(6, [&] { return !PosixFileSystem().Append(path, "record\r\n"); }));
  EXPECT_EQ(Read("log.txt"), "a\r\n");
}

// Runs check without the rights that would let root write anywhere: in a child that
// has dropped to the "nobody" user when we are root. Answers what check answered.
bool RunUnprivileged(const std::function<bool()>& check) {
  if (::geteuid() != 0) {
    return check();
  }
  const pid_t child = ::fork();
  if (child == 0) {
    const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
    std::_Exit(dropped && check() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PosixFileSystemTest, ReplaceInReadOnlyDirectoryKeepsOldFile) {
  Write("f.txt", "old");
  fs::permissions(PathOf("f.txt"), fs::perms::all);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  const std::string path = PathOf("f.txt");
  EXPECT_TRUE(RunUnprivileged([&] {
    PosixFileSystem unprivileged;
    return !unprivileged.Replace(path, "new");
  }));
  EXPECT_EQ(Read("f.txt"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"f.txt"});
}

TEST_F(PosixFileSystemTest, AppendAddsToAnExistingFileOnly) {
  Write("log.txt", "a\r\n");
  ASSERT_TRUE(files.Append(PathOf("log.txt"), "b\r\n"));
  EXPECT_EQ(Read("log.txt"), "a\r\nb\r\n");
  EXPECT_FALSE(files.Append(PathOf("missing.txt"), "x"));
  EXPECT_FALSE(fs::exists(dir / "missing.txt"));
}

TEST_F(PosixFileSystemTest, ReadAllOfMissingFileOrDirectoryIsNothing) {
  fs::create_directory(dir / "sub");
  EXPECT_EQ(files.ReadAll(PathOf("missing.txt")), std::nullopt);
  EXPECT_EQ(files.ReadAll(PathOf("sub")), std::nullopt);
  EXPECT_FALSE(files.Exists(PathOf("sub")));
  EXPECT_FALSE(files.Exists(PathOf("missing.txt")));
}

TEST_F(PosixFileSystemTest, ReadAllReadsEmptyAndLargeFiles) {
  Write("empty.txt", "");
  const std::string large(300 * 1024, 'x');
  Write("large.txt", large);
  EXPECT_EQ(files.ReadAll(PathOf("empty.txt")), "");
  EXPECT_EQ(files.ReadAll(PathOf("large.txt")), large);
}

TEST_F(PosixFileSystemTest, StampChangesWithEveryReplace) {
  EXPECT_EQ(files.Stamp(PathOf("f.txt")), std::nullopt);
  ASSERT_TRUE(files.Replace(PathOf("f.txt"), "one"));
  const auto first = files.Stamp(PathOf("f.txt"));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->Size, 3u);
  // Same size, so only the time can tell the versions apart; nudge it past the clock's grain.
  fs::last_write_time(PathOf("f.txt"), fs::last_write_time(PathOf("f.txt")) - std::chrono::seconds(5));
  const auto older = files.Stamp(PathOf("f.txt"));
  ASSERT_TRUE(files.Replace(PathOf("f.txt"), "two"));
  EXPECT_NE(files.Stamp(PathOf("f.txt")), older);
  EXPECT_EQ(files.Stamp(PathOf("f.txt")), files.Stamp(PathOf("f.txt")));
}

TEST_F(PosixFileSystemTest, RemoveAnswersWhetherItRemoved) {
  Write("f.txt", "x");
  EXPECT_TRUE(files.Remove(PathOf("f.txt")));
  EXPECT_FALSE(files.Exists(PathOf("f.txt")));
  EXPECT_FALSE(files.Remove(PathOf("f.txt")));
}

}  // namespace
}  // namespace quellox
