// The file adapter on real files: the port's contract, and what only Windows does to it
// (share modes of other programs holding the file).
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "FileSystemContract.h"
#include "PopupProcess.h"
#include "platform/win32/adapters/Handles.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/Win32FileSystem.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {
namespace {

constexpr const char* kLogName = "拦截记录.txt";

// A fresh directory made current, as the program works in its own directory.
class Win32Place {
 public:
  bool Enter() {
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    previous_ = previous;
    directory_ = test::MakeTempDirectory();
    return ::SetCurrentDirectoryW(directory_.c_str()) != FALSE;
  }
  void Leave() {
    ::SetCurrentDirectoryW(previous_.c_str());
    test::RemoveDirectoryTree(directory_);
  }
  FileSystem& Files() { return files_; }

  // Names in the current directory, so a left-over temporary shows.
  static std::set<std::string> Listing(bool withDirectories = true) {
    std::set<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(L"*", &found);
    if (search == INVALID_HANDLE_VALUE) {
      return names;
    }
    do {
      const std::wstring name = found.cFileName;
      const bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (name != L"." && name != L".." && (withDirectories || !directory)) {
        names.insert(ToUtf8(name));
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
  }
  std::set<std::string> Names() const { return Listing(false); }
  // Writes 20 ms apart must already tell apart.
  void LetTimePass(const std::string&) { ::Sleep(20); }

 private:
  std::wstring previous_;
  std::wstring directory_;
  Win32FileSystem files_;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, FileSystemContract, Win32Place);

namespace {

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(place_.Enter()); }
  void TearDown() override { place_.Leave(); }

  Win32Place place_;
  FileSystem& files = place_.Files();
};

TEST_F(FileSystemTest, FailedReplaceKeepsTheOldFileAndRemovesTheTemporary) {
  ASSERT_TRUE(files.Replace(kLogName, "old"));
  // Someone holds the file open without letting it be deleted or renamed over.
  UniqueHandle holder(::CreateFileW(ToUtf16(kLogName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder);

  EXPECT_FALSE(files.Replace(kLogName, "new"));
  holder.Reset();
  EXPECT_EQ(files.ReadAll(kLogName), "old");
  EXPECT_EQ(Win32Place::Listing(), std::set<std::string>{kLogName});
}

// A scanner or a reader of the log holds the file for a moment, in the way of the rename
// over it, an append to it and a read of it: each waits the hold out instead of failing.
TEST_F(FileSystemTest, ReadsAndWritesWaitOutAShortHoldOnTheFile) {
  struct Case {
    const char* Name;
    DWORD ShareMode;
    bool (*Write)(FileSystem&);
    const char* Expected;
  };
  const Case cases[] = {
      {"replace under a reader", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
       [](FileSystem& f) { return f.Replace(kLogName, "new"); }, "new"},
      {"replace under a holder", FILE_SHARE_READ, [](FileSystem& f) { return f.Replace(kLogName, "new"); }, "new"},
      {"append under a holder", 0, [](FileSystem& f) { return f.Append(kLogName, "+more"); }, "old+more"},
      {"read under a holder", 0, [](FileSystem& f) { return f.ReadAll(kLogName) == std::optional<std::string>("old"); },
       "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(files.Replace(kLogName, "old"));
    UniqueHandle holder(::CreateFileW(ToUtf16(kLogName).c_str(), GENERIC_READ, c.ShareMode, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    std::thread release([&holder] {
      ::Sleep(100);
      holder.Reset();
    });
    const bool written = c.Write(files);
    release.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(files.ReadAll(kLogName), c.Expected);
    EXPECT_EQ(Win32Place::Listing(), std::set<std::string>{kLogName});
  }
}

// A hold that outlasts the wait is a failure, not a wait without end.
TEST_F(FileSystemTest, ReadUnderALongHoldFailsAfterTheWait) {
  ASSERT_TRUE(files.Replace(kLogName, "old"));
  UniqueHandle holder(::CreateFileW(ToUtf16(kLogName).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder);
  EXPECT_EQ(files.ReadAll(kLogName), std::nullopt);
  holder.Reset();
  EXPECT_EQ(files.ReadAll(kLogName), "old");
}

TEST_F(FileSystemTest, ReadAllSharesWithAWriter) {
  ASSERT_TRUE(files.Replace("shared.txt", "abc"));
  UniqueHandle writer(::CreateFileW(L"shared.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(writer);
  EXPECT_EQ(files.ReadAll("shared.txt"), "abc");
}

}  // namespace
}  // namespace quellox
