// What every FileSystem must do, as one typed suite. Each adapter's test program
// instantiates it (INSTANTIATE_TYPED_TEST_SUITE_P) with a place: a type that puts the
// adapter in a fresh, empty current directory, since the port's paths are relative to it.
//   bool Enter();                    // make the directory and go in; Leave() undoes it
//   FileSystem& Files();
//   std::set<std::string> Names();   // the files (not directories) there, so a temporary shows
//   void LetTimePass(const std::string& path);  // past the grain of the file's write time
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ports/FileSystem.h"

namespace quellox {

template <typename Place>
class FileSystemContract : public ::testing::Test {
 protected:
  // Chinese, as the block log's own name is.
  static constexpr const char* kLogName = "拦截记录.txt";

  void SetUp() override { ASSERT_TRUE(place_.Enter()); }
  void TearDown() override { place_.Leave(); }

  std::set<std::string> Names() { return place_.Names(); }

  Place place_;
  FileSystem& files_ = place_.Files();
};

TYPED_TEST_SUITE_P(FileSystemContract);

TYPED_TEST_P(FileSystemContract, ReplaceCreatesAndThenReplacesTheWholeFile) {
  FileSystem& files = this->files_;
  const std::string name = this->kLogName;
  const std::string first =
      "\xEF\xBB\xBF"
      "first version, rather long\r\n" +
      std::string("\0b", 2);
  ASSERT_TRUE(files.Replace(name, first));
  EXPECT_EQ(files.ReadAll(name), first);
  ASSERT_TRUE(files.Replace(name, std::string("short\0x", 7)));
  EXPECT_EQ(files.ReadAll(name), std::string("short\0x", 7));
  ASSERT_TRUE(files.Replace(name, ""));
  EXPECT_EQ(files.ReadAll(name), "");
  EXPECT_EQ(this->Names(), std::set<std::string>{name}) << "no temporary is left behind";
}

TYPED_TEST_P(FileSystemContract, LargeFileKeepsEveryByte) {
  std::string bytes(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i * 31 % 251);
  }
  ASSERT_TRUE(this->files_.Replace("big.bin", bytes));
  EXPECT_EQ(this->files_.ReadAll("big.bin"), bytes);
}

TYPED_TEST_P(FileSystemContract, MissingFileIsNothing) {
  FileSystem& files = this->files_;
  EXPECT_FALSE(files.Exists("missing.txt"));
  EXPECT_EQ(files.ReadAll("missing.txt"), std::nullopt);
  EXPECT_EQ(files.Stamp("missing.txt"), std::nullopt);
  EXPECT_FALSE(files.Remove("missing.txt"));
}

// A directory is not a file: it is neither read nor replaced, and stays a directory.
TYPED_TEST_P(FileSystemContract, DirectoryIsNoFileAndReplacingItFails) {
  FileSystem& files = this->files_;
  ASSERT_TRUE(files.CreateDirectory("folder"));
  EXPECT_FALSE(files.Exists("folder"));
  EXPECT_EQ(files.ReadAll("folder"), std::nullopt);
  EXPECT_EQ(files.Stamp("folder"), std::nullopt);
  EXPECT_FALSE(files.Replace("folder", "bytes"));
  EXPECT_TRUE(this->Names().empty()) << "no temporary is left behind";
  EXPECT_TRUE(files.CanCreateFilesIn("folder"));
}

TYPED_TEST_P(FileSystemContract, ReplaceInAMissingDirectoryFailsAndCreatesNothing) {
  FileSystem& files = this->files_;
  EXPECT_FALSE(files.Replace("missing/file.txt", "bytes"));
  EXPECT_TRUE(this->Names().empty());
  EXPECT_FALSE(files.CanCreateFilesIn("missing")) << "the directory was not made either";
}

TYPED_TEST_P(FileSystemContract, CreateDirectoryNeedsItsParentAndTakesAnExistingOne) {
  FileSystem& files = this->files_;
  EXPECT_FALSE(files.CreateDirectory("dir/sub"));
  EXPECT_FALSE(files.CanCreateFilesIn("dir"));
  ASSERT_TRUE(files.CreateDirectory("dir"));
  EXPECT_TRUE(files.CreateDirectory("dir"));
  ASSERT_TRUE(files.CreateDirectory("dir/sub"));
  ASSERT_TRUE(files.Replace("dir/f.txt", "x"));
  ASSERT_TRUE(files.Replace("dir/sub/f.txt", "y"));
  EXPECT_EQ(files.ReadAll("dir/f.txt"), "x");
  EXPECT_EQ(files.ReadAll("dir/sub/f.txt"), "y");
  EXPECT_TRUE(this->Names().empty());
}

TYPED_TEST_P(FileSystemContract, CanCreateFilesInAnExistingDirectoryAndLeavesNothing) {
  FileSystem& files = this->files_;
  ASSERT_TRUE(files.CreateDirectory("dir"));
  EXPECT_TRUE(files.CanCreateFilesIn(""));
  EXPECT_TRUE(files.CanCreateFilesIn("dir"));
  EXPECT_FALSE(files.CanCreateFilesIn("missing"));
  EXPECT_TRUE(this->Names().empty());
  EXPECT_TRUE(files.Replace("dir/f.txt", "x")) << "nothing of the probe is in the way";
}

TYPED_TEST_P(FileSystemContract, AppendAddsToAnExistingFileOnly) {
  FileSystem& files = this->files_;
  const std::string name = this->kLogName;
  ASSERT_TRUE(files.Replace(name, "a\r\n"));
  EXPECT_TRUE(files.Append(name, "b\r\n"));
  EXPECT_EQ(files.ReadAll(name), "a\r\nb\r\n");
  EXPECT_FALSE(files.Append("missing.txt", "x"));
  EXPECT_FALSE(files.Exists("missing.txt"));
  EXPECT_EQ(this->Names(), std::set<std::string>{name});
}

TYPED_TEST_P(FileSystemContract, StampFollowsSizeAndWrites) {
  FileSystem& files = this->files_;
  const std::string name = this->kLogName;
  ASSERT_TRUE(files.Replace(name, "12345"));
  const std::optional<FileStamp> first = files.Stamp(name);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->Size, 5u);
  EXPECT_EQ(files.Stamp(name), first) << "nothing changed, same stamp";

  // Same size, so only the time can tell the versions apart.
  this->place_.LetTimePass(name);
  const std::optional<FileStamp> aged = files.Stamp(name);
  ASSERT_TRUE(files.Replace(name, "54321"));
  const std::optional<FileStamp> second = files.Stamp(name);
  ASSERT_TRUE(aged.has_value() && second.has_value());
  EXPECT_EQ(second->Size, 5u);
  EXPECT_NE(second->WriteTime, aged->WriteTime);
  EXPECT_EQ(files.Stamp(name), second);
}

TYPED_TEST_P(FileSystemContract, RemoveAnswersWhetherItRemoved) {
  FileSystem& files = this->files_;
  const std::string name = this->kLogName;
  ASSERT_TRUE(files.Replace(name, "x"));
  EXPECT_TRUE(files.Exists(name));
  EXPECT_TRUE(files.Remove(name));
  EXPECT_FALSE(files.Exists(name));
  EXPECT_FALSE(files.Remove(name));
  EXPECT_TRUE(this->Names().empty());
}

// One holder at a time, even within one process; the next one once it lets go.
TYPED_TEST_P(FileSystemContract, LockFileHasOneHolderAtATime) {
  FileSystem& files = this->files_;
  std::unique_ptr<FileLock> first = files.LockFile("folder.lock");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(files.LockFile("folder.lock"), nullptr);
  first.reset();
  std::unique_ptr<FileLock> second = files.LockFile("folder.lock");
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(files.LockFile("missing/folder.lock"), nullptr);
}

REGISTER_TYPED_TEST_SUITE_P(FileSystemContract, ReplaceCreatesAndThenReplacesTheWholeFile, LargeFileKeepsEveryByte,
                            MissingFileIsNothing, DirectoryIsNoFileAndReplacingItFails,
                            ReplaceInAMissingDirectoryFailsAndCreatesNothing,
                            CreateDirectoryNeedsItsParentAndTakesAnExistingOne,
                            CanCreateFilesInAnExistingDirectoryAndLeavesNothing, AppendAddsToAnExistingFileOnly,
                            StampFollowsSizeAndWrites, RemoveAnswersWhetherItRemoved, LockFileHasOneHolderAtATime);

}  // namespace quellox
