// A program folder the program cannot write, as an installed copy under Program Files is
// for an ordinary user: the program keeps its files in the user's local application data
// folder, seeded with the database it shipped with, and start-up, a block and a rule edit
// go through without a box. The folder is a read-only mount (run-readonly), since the
// tests run as root, whom file modes do not stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

#include "driver/Files.h"
#include "driver/Input.h"
#include "driver/MessageBoxes.h"
#include "driver/ScenarioFixture.h"
#include "driver/Text.h"
#include "driver/WindowFinder.h"
#include "platform/win32/app/ControlIds.h"

namespace quellox::e2e {
namespace {

constexpr const char* kAdCaption = "只读广告";

std::wstring LocalAppDataFolder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", path, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

std::set<std::wstring> FileNamesIn(const std::wstring& dir) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.insert(name);
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return names;
}

// The block log as text, whichever form the program keeps it in.
std::string LogText(const std::wstring& path) {
  const std::string bytes = ReadBytes(path).value_or("");
  if (bytes.rfind(kUtf8Bom, 0) == 0) return bytes.substr(3);
  return CodePageToUtf8(bytes, kChineseCodePage);
}

class ReadOnlyFolderTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    const char* source = std::getenv("QUELLOX_E2E_RO_SOURCE");
    const char* folder = std::getenv("QUELLOX_E2E_RO_FOLDER");
    if (source == nullptr || folder == nullptr) GTEST_SKIP() << "run through tests/e2e/run-readonly";
    fillDir_ = WinePath(source);
    const std::wstring localAppData = LocalAppDataFolder();
    ASSERT_FALSE(localAppData.empty());
    dataDir_ = localAppData + L"\\Quellox";
    RemoveTree(dataDir_);
    MarkFirstRunDone();
    program_ = std::make_unique<QuelloxSession>(fillDir_, WinePath(folder));
    program_->WritePublicRules({std::string(kAdCaption) + "||||0|0|12|12"});
    // The folder really is closed to writes, for us as for the program.
    EXPECT_FALSE(WriteBytes(program_->Dir() + L"\\probe.txt", "x"));
  }

  void TearDown() override {
    program_.reset();
    if (!dataDir_.empty()) RemoveTree(dataDir_);
    ScenarioTest::TearDown();
  }

  std::wstring DataPath(const char* file) const { return dataDir_ + L"\\" + Wide(file); }

  std::wstring fillDir_;
  std::wstring dataDir_;
  std::unique_ptr<QuelloxSession> program_;
};

TEST_F(ReadOnlyFolderTest, StartsBlocksAndKeepsARuleInTheLocalDataFolderWithoutABox) {
  ASSERT_NO_FATAL_FAILURE(StartAndShow(*program_));
  EXPECT_FALSE(WaitForMessageBox(Pid(), Millis{1500})) << "a box at start-up";
  // The shipped database seeded the data folder.
  EXPECT_EQ(ReadBytes(DataPath(kPublicDataFile)), ReadBytes(program_->PathOf(kPublicDataFile)));

  const Popup popup = Session().StartPopup({{.Caption = std::string("xx") + kAdCaption, .X = 850, .Y = 480}});
  ASSERT_TRUE(popup);
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Gone(popup.Windows[0]); })) << "the pop-up was not closed";
  const std::string recordStart = std::string("xx") + kAdCaption + "|quellox_popup.exe|";
  EXPECT_TRUE(
      PollUntil(Millis{3000}, [&] { return LogText(DataPath(kBlockLogFile)).find(recordStart) != std::string::npos; }))
      << "the block log holds: " << LogText(DataPath(kBlockLogFile));
  EXPECT_FALSE(WaitForMessageBox(Pid(), Millis{1000})) << "a box after the block";

  const std::string caption = "只读文件夹里的规则";
  HWND editor = OpenEditorWithCaption(caption);
  ASSERT_NE(editor, nullptr) << "the editor did not open";
  ClickAt(Centre(ScreenRect(FindDescendantById(editor, editorid::btn1))));
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return !::IsWindowVisible(editor); })) << "the editor stayed";
  EXPECT_FALSE(WaitForMessageBox(Pid(), Millis{1000})) << "a box after the rule edit";
  EXPECT_TRUE(PollUntil(Millis{3000},
                        [&] {
                          return ReadBytes(DataPath(kPrivateDataFile)).value_or("").find(caption + "||||0|0|12|12") !=
                                 std::string::npos;
                        }))
      << "PrivateData.txt holds: " << ReadBytes(DataPath(kPrivateDataFile)).value_or("(nothing)");

  // Nothing was put beside the program.
  EXPECT_EQ(FileNamesIn(fillDir_), (std::set<std::wstring>{L"Quellox.exe", L"PublicData.txt"}));
  EXPECT_TRUE(quellox_->IsRunning());
}

}  // namespace
}  // namespace quellox::e2e
