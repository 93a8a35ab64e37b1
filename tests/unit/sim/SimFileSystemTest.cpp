/*
 * Runs the simulated file system through the FileSystem contract tests, then checks what the
 * simulator offers beyond them. SimPlace is the adapter the contract suite works through: it
 * supplies an empty place, the file system and the names found there. The remaining tests plant
 * content with Put, switch on a fault such as a lock or a full disk, and use Get to see what the
 * refused or accepted operations left behind.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "FileSystemContract.h"
#include "platform/sim/SimFileSystem.h"

namespace quellox {
namespace {

// A fresh simulator is an empty current directory of its own.
struct SimPlace {
  bool Enter() { return true; }
  void Leave() {}
  FileSystem& Files() { return files; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const std::string& path : files.Paths()) {
      // Paths also lists files in subdirectories; only names without either separator lie in the
      // current directory.
      if (path.find_first_of("\\/") == std::string::npos) names.insert(path);
    }
    return names;
  }
  // Every write gets a new time of its own.
  void LetTimePass(const std::string&) {}

  // Lives and dies with the place, so Leave has nothing to clean up.
  SimFileSystem files;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Sim, FileSystemContract, SimPlace);

namespace {

class SimFileSystemTest : public testing::Test {
 protected:
  SimFileSystem files;
};

TEST_F(SimFileSystemTest, StampChangesOnEveryWriteEvenWithTheSameBytes) {
  files.Put("f.txt", "abc");
  const auto put = files.Stamp("f.txt");
  ASSERT_TRUE(files.Replace("f.txt", "abc"));
  const auto replaced = files.Stamp("f.txt");
  // Even an append of nothing counts as a write and gives a new stamp, while asking for the stamp
  // again does not change it.
  ASSERT_TRUE(files.Append("f.txt", ""));
  const auto appended = files.Stamp("f.txt");
  ASSERT_TRUE(put && replaced && appended);
  EXPECT_EQ(put->Size, 3u);
  EXPECT_NE(*put, *replaced);
  EXPECT_NE(*replaced, *appended);
  EXPECT_EQ(files.Stamp("f.txt"), appended);
  EXPECT_EQ(files.Stamp("missing.txt"), std::nullopt);
}

TEST_F(SimFileSystemTest, DirectoriesMustExist) {
  EXPECT_FALSE(files.Replace("dir/f.txt", "x"));
  // Creates dir as well as the directory below it. Either slash finds them, while Paths keeps each
  // path as it was written.
  files.AddDirectory("dir\\sub");
  EXPECT_TRUE(files.Replace("dir/f.txt", "x"));
  EXPECT_TRUE(files.Replace("dir\\sub\\f.txt", "y"));
  EXPECT_EQ(files.Paths(), (std::vector<std::string>{"dir/f.txt", "dir\\sub\\f.txt"}));
}

TEST_F(SimFileSystemTest, FullDiskRefusesWritesPastTheSpaceLeft) {
  files.Put("f.txt", "old");
  files.SetSpaceLeft(5);
  EXPECT_TRUE(files.Append("f.txt", "123"));
  // The append used 3 of the 5 bytes, so 2 are left. Replace needs 3 and gets no credit for the
  // old content it would free; "45" then fits exactly.
  EXPECT_FALSE(files.Replace("f.txt", "abc"));
  EXPECT_FALSE(files.Append("f.txt", "abc"));
  EXPECT_TRUE(files.Append("f.txt", "45"));
  EXPECT_FALSE(files.Append("f.txt", "6"));
  EXPECT_EQ(files.Get("f.txt"), "old12345");
  files.SetSpaceLeft(std::nullopt);
  EXPECT_TRUE(files.Replace("f.txt", "new"));
}

// The three fault switches come first, then the four expected results; the table fills them by
// position, so their order matters.
struct FaultCase {
  std::string Label;
  bool ReadOnly;
  bool FailReplace;
  bool Locked;
  // What still works under the fault.
  bool Read;
  bool Replace;
  bool Append;
  bool Remove;
};

class SimFileSystemFaultTest : public SimFileSystemTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(SimFileSystemFaultTest, FaultStopsExactlyItsOperations) {
  const FaultCase& c = GetParam();
  files.Put("f.txt", "old");
  files.SetReadOnly(c.ReadOnly);
  files.SetFailReplace(c.FailReplace);
  if (c.Locked) {
    files.Lock("f.txt");
  }
  EXPECT_TRUE(files.Exists("f.txt"));
  EXPECT_EQ(files.ReadAll("f.txt").has_value(), c.Read);
  EXPECT_EQ(files.Replace("f.txt", "new"), c.Replace);
  EXPECT_EQ(files.Append("f.txt", "+"), c.Append);
  // Built from what should have worked: FailReplace leaves "old+", ReadOnly and Locked leave
  // "old". Get shows the content even while the file is locked.
  const std::string expected = std::string(c.Replace ? "new" : "old") + (c.Append ? "+" : "");
  EXPECT_EQ(files.Get("f.txt"), expected);
  EXPECT_EQ(files.Remove("f.txt"), c.Remove);
  EXPECT_EQ(files.Exists("f.txt"), !c.Remove);
}

INSTANTIATE_TEST_SUITE_P(Table, SimFileSystemFaultTest,
                         testing::Values(FaultCase{"None", false, false, false, true, true, true, true},
                                         FaultCase{"ReadOnly", true, false, false, true, false, false, false},
                                         FaultCase{"FailReplace", false, true, false, true, false, true, true},
                                         FaultCase{"Locked", false, false, true, false, false, false, false}),
                         [](const testing::TestParamInfo<FaultCase>& info) { return info.param.Label; });

TEST_F(SimFileSystemTest, LockCoversOnlyItsFile) {
  files.Put("a.txt", "a");
  files.Put("b.txt", "b");
  files.Lock("a.txt");
  // A lock belongs to one path, so the other file stays readable.
  EXPECT_EQ(files.ReadAll("b.txt"), "b");
  files.Unlock("a.txt");
  EXPECT_EQ(files.ReadAll("a.txt"), "a");
}

}  // namespace
}  // namespace quellox
