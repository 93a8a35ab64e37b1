// The file adapter on real files: atomic replacement, all-or-nothing append, stamps.
#include <gtest/gtest.h>

#include <set>

#include "PopupProcess.h"
#include "platform/win32/adapters/Handles.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/Win32FileSystem.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {
namespace {

constexpr const char* kLogName = "拦截记录.txt";

// Works in a fresh directory made current, as the program works in its own directory.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    previous_ = previous;
    directory_ = test::MakeTempDirectory();
    ASSERT_TRUE(::SetCurrentDirectoryW(directory_.c_str()));
  }
  void TearDown() override {
    ::SetCurrentDirectoryW(previous_.c_str());
    test::RemoveDirectoryTree(directory_);
  }

  // Names in the current directory, so a left-over temporary shows.
  static std::set<std::string> Listing() {
    std::set<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(L"*", &found);
    if (search == INVALID_HANDLE_VALUE) {
      return names;
    }
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") {
        names.insert(ToUtf8(name));
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
  }

  Win32FileSystem files;

 private:
  std::wstring previous_;
  std::wstring directory_;
};

TEST_F(FileSystemTest, ReplaceCreatesAndThenReplacesTheWholeFile) {
  ASSERT_TRUE(files.Replace(kLogName, "first version, rather long\r\n"));
  EXPECT_EQ(files.ReadAll(kLogName), "first version, rather long\r\n");
  ASSERT_TRUE(files.Replace(kLogName, std::string("short\0x", 7)));
  EXPECT_EQ(files.ReadAll(kLogName), std::string("short\0x", 7));
  ASSERT_TRUE(files.Replace(kLogName, ""));
  EXPECT_EQ(files.ReadAll(kLogName), "");
  EXPECT_EQ(Listing(), std::set<std::string>{kLogName}) << "no temporary is left behind";
}

TEST_F(FileSystemTest, ReplaceOfALargeFileKeepsEveryByte) {
  std::string bytes(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i * 31 % 251);
  }
  ASSERT_TRUE(files.Replace("big.bin", bytes));
  EXPECT_EQ(files.ReadAll("big.bin"), bytes);
}

TEST_F(FileSystemTest, FailedReplaceKeepsTheOldFileAndRemovesTheTemporary) {
  ASSERT_TRUE(files.Replace(kLogName, "old"));
  // Someone holds the file open without letting it be deleted or renamed over.
  UniqueHandle holder(::CreateFileW(ToUtf16(kLogName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder);

  EXPECT_FALSE(files.Replace(kLogName, "new"));
  holder.Reset();
  EXPECT_EQ(files.ReadAll(kLogName), "old");
  EXPECT_EQ(Listing(), std::set<std::string>{kLogName});
}

TEST_F(FileSystemTest, ReplaceOfADirectoryFailsAndLeavesNothing) {
  ASSERT_TRUE(::CreateDirectoryW(L"folder", nullptr));
  EXPECT_FALSE(files.Replace("folder", "bytes"));
  EXPECT_EQ(Listing(), std::set<std::string>{"folder"});
  EXPECT_FALSE(files.Exists("folder")) << "a directory is not a file";
}

TEST_F(FileSystemTest, ReplaceInAMissingDirectoryFailsAndCreatesNothing) {
  EXPECT_FALSE(files.Replace("missing\\file.txt", "bytes"));
  EXPECT_TRUE(Listing().empty());
}

TEST_F(FileSystemTest, ReadAllSharesWithAWriterAndFailsForAMissingFile) {
  ASSERT_TRUE(files.Replace("shared.txt", "abc"));
  UniqueHandle writer(::CreateFileW(L"shared.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(writer);
  EXPECT_EQ(files.ReadAll("shared.txt"), "abc");
  EXPECT_EQ(files.ReadAll("missing.txt"), std::nullopt);
}

TEST_F(FileSystemTest, AppendAddsToAnExistingFileOnly) {
  ASSERT_TRUE(files.Replace(kLogName, "a\r\n"));
  EXPECT_TRUE(files.Append(kLogName, "b\r\n"));
  EXPECT_EQ(files.ReadAll(kLogName), "a\r\nb\r\n");
  EXPECT_FALSE(files.Append("missing.txt", "x"));
  EXPECT_FALSE(files.Exists("missing.txt"));
}

TEST_F(FileSystemTest, StampFollowsSizeAndWrites) {
  EXPECT_EQ(files.Stamp(kLogName), std::nullopt);
  ASSERT_TRUE(files.Replace(kLogName, "12345"));
  const std::optional<FileStamp> first = files.Stamp(kLogName);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->Size, 5u);
  EXPECT_EQ(files.Stamp(kLogName), first) << "nothing changed, same stamp";

  ::Sleep(20);
  ASSERT_TRUE(files.Replace(kLogName, "54321"));
  const std::optional<FileStamp> second = files.Stamp(kLogName);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->Size, 5u);
  EXPECT_NE(second->WriteTime, first->WriteTime);
}

TEST_F(FileSystemTest, RemoveDeletesAFile) {
  ASSERT_TRUE(files.Replace(kLogName, "x"));
  EXPECT_TRUE(files.Exists(kLogName));
  EXPECT_TRUE(files.Remove(kLogName));
  EXPECT_FALSE(files.Exists(kLogName));
  EXPECT_FALSE(files.Remove(kLogName));
}

}  // namespace
}  // namespace quellox
