// Start-up: the first start, a second start, and a start without the public database.
#include <gtest/gtest.h>

#include "driver/Files.h"
#include "driver/Input.h"
#include "driver/ListViewReader.h"
#include "driver/MessageBoxes.h"
#include "driver/RegistryAccess.h"
#include "driver/ScenarioFixture.h"
#include "driver/Screenshot.h"
#include "driver/Text.h"
#include "driver/WindowFinder.h"
#include "platform/win32/app/ControlIds.h"

namespace quellox::e2e {
namespace {

// It also says where Windows 11 hides a new tray icon and how to keep it shown.
constexpr const char* kFirstRunNotice =
    "软件运行后将会自动最小化到 系统托盘 区域!\r\n\r\n"
    "找不到图标时，请点任务栏右端的“^”(显示隐藏的图标)：Windows 11 "
    "会把新程序的图标放在那里，把它拖到任务栏上即可一直显示。";
constexpr const char* kPublicMissing = "找不到公共弹窗数据库文件:PublicData.txt";
constexpr Millis kExitTimeout{10000};

std::wstring ImagePath(const Process& process) {
  wchar_t path[MAX_PATH * 2] = {};
  DWORD size = static_cast<DWORD>(std::size(path));
  return ::QueryFullProcessImageNameW(process.Handle(), 0, path, &size) ? std::wstring(path, size) : std::wstring{};
}

using StartupTest = ScenarioTest;

TEST_F(StartupTest, FirstStartWritesSettingsThenShowsNoticeAndWindow) {
  Session().WritePublicRules({"广告||||0|0|12|12"});
  Process* quellox = Session().Start();
  ASSERT_NE(quellox, nullptr);

  const MessageBoxInfo notice = WaitForMessageBox(quellox->Pid(), kStartTimeout);
  ASSERT_TRUE(notice) << "no notice on the first start";
  EXPECT_EQ(notice.Text, kFirstRunNotice);
  SaveScreenshot("first-start-notice");
  // Both values are in place before the notice is up.
  const auto firstTimeRun = ReadValue(kSettingsKey, L"FirstTimeRun");
  ASSERT_TRUE(firstTimeRun.has_value());
  EXPECT_EQ(firstTimeRun->Type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(ReadDword(kSettingsKey, L"FirstTimeRun"), 0u);
  const auto run = ReadString(kRunKey, L"QUELLOX");
  ASSERT_TRUE(run.has_value()) << "no autostart value";
  // The program's own path, in quotes: a path with spaces must reach it whole.
  EXPECT_EQ(*run, "\"" + Utf8(ImagePath(*quellox)) + "\"");
  const std::wstring quoted = L"\"" + Session().Exe() + L"\"";
  EXPECT_EQ(::CompareStringOrdinal(Wide(*run).c_str(), -1, quoted.c_str(), -1, TRUE), CSTR_EQUAL);

  ASSERT_TRUE(PressButtonId(notice, IDOK));
  HWND main = Session().WaitForMainWindow(quellox->Pid());
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(PollUntil(Millis{5000}, [&] { return IsShown(main); })) << "the main window is not shown";
  EXPECT_TRUE(quellox->IsRunning());
}

TEST_F(StartupTest, LaterStartStaysInTrayAndSecondStartShowsFirstAndEnds) {
  MarkFirstRunDone();
  Session().WritePublicRules({});
  Process* first = Session().Start();
  ASSERT_NE(first, nullptr);
  HWND main = Session().WaitForMainWindow(first->Pid());
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(HoldsFor(Millis{400}, [&] { return !::IsWindowVisible(main); })) << "shown on a later start";
  EXPECT_FALSE(ReadString(kRunKey, L"QUELLOX").has_value()) << "a later start switched autostart on";

  Process* second = Session().Start();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->WaitForExit(kExitTimeout), 0u);
  EXPECT_TRUE(PollUntil(Millis{5000}, [&] { return IsShown(main); })) << "the first instance was not shown";
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return ::GetForegroundWindow() == main; })) << "not brought forward";
  EXPECT_EQ(TopWindows(WindowQuery{.ClassName = kMainClass}), std::vector<HWND>{main});
  EXPECT_TRUE(first->IsRunning());
}

TEST_F(StartupTest, StartWithAnArgumentRunsAFurtherInstance) {
  MarkFirstRunDone();
  Session().WritePublicRules({});
  Process* first = Session().Start();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(Session().WaitForMainWindow(first->Pid()), nullptr);

  Process* further = Session().Start({L"/any"});
  ASSERT_NE(further, nullptr);
  EXPECT_NE(Session().WaitForMainWindow(further->Pid()), nullptr) << "the start with an argument was turned away";
  EXPECT_TRUE(further->IsRunning());
  EXPECT_TRUE(first->IsRunning());
}

// An earlier version wrote the autostart value without quotes. Run as the system runs it,
// a path with a space reaches the program split into arguments, which start a further
// copy. The first start puts the quotes in, so the next logon's start finds the running
// copy, shows it and ends.
TEST_F(StartupTest, AnUnquotedAutostartPathWithASpaceIsQuotedAndItsStartEndsWithoutASecondCopy) {
  MarkFirstRunDone();
  QuelloxSession spaced("Quellox Test");
  ASSERT_NE(spaced.Exe().find(L' '), std::wstring::npos);
  spaced.WritePublicRules({});
  ASSERT_TRUE(WriteString(kRunKey, L"QUELLOX", spaced.Exe()));

  Process* first = spaced.Start();
  ASSERT_NE(first, nullptr);
  HWND main = spaced.WaitForMainWindow(first->Pid());
  ASSERT_NE(main, nullptr);
  const std::string quoted = "\"" + Utf8(spaced.Exe()) + "\"";
  EXPECT_TRUE(PollUntil(Millis{5000}, [&] { return ReadString(kRunKey, L"QUELLOX") == quoted; }))
      << "the autostart value is still " << ReadString(kRunKey, L"QUELLOX").value_or("(none)");

  const std::optional<std::string> run = ReadString(kRunKey, L"QUELLOX");
  ASSERT_TRUE(run.has_value());
  Process* atLogon = spaced.Processes().StartCommandLine(Wide(*run), WinePath(QUELLOX_E2E_BUILD_DIR));
  ASSERT_NE(atLogon, nullptr) << "the autostart value does not start";
  EXPECT_EQ(atLogon->WaitForExit(kExitTimeout), 0u) << "the autostart start stayed as a second copy";
  EXPECT_TRUE(PollUntil(Millis{5000}, [&] { return IsShown(main); })) << "the running copy was not shown";
  EXPECT_EQ(TopWindows(WindowQuery{.ClassName = kMainClass}), std::vector<HWND>{main});
  EXPECT_TRUE(first->IsRunning());
}

// Task Manager switched the autostart entry off and left the Run value: the switch shows
// off, and switching it on takes Task Manager's switch-off away, so the next logon starts it.
TEST_F(StartupTest, TaskManagersSwitchOffShowsOffAndSwitchingOnUndoesIt) {
  constexpr const wchar_t* kApprovedKey =
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
  MarkFirstRunDone();
  Session().WritePublicRules({});
  ASSERT_TRUE(WriteString(kRunKey, L"QUELLOX", L"\"" + Session().Exe() + L"\""));
  const BYTE disabled[12] = {3, 0, 0, 0, 0x10, 0x5f, 0x2e, 0x3c, 0x8a, 0x6b, 0xd9, 0x01};
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kApprovedKey, L"QUELLOX", REG_BINARY, disabled, sizeof(disabled)),
            ERROR_SUCCESS);
  ASSERT_NO_FATAL_FAILURE(StartAndShow());

  EXPECT_TRUE(IsShown(MainControl(mainid::btnStartOff)));
  EXPECT_FALSE(::IsWindowVisible(MainControl(mainid::btnStartOn)));
  ClickAt(Centre(ScreenRect(MainControl(mainid::btnStartOff))));
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return IsShown(MainControl(mainid::btnStartOn)); }));
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return !ReadValue(kApprovedKey, L"QUELLOX").has_value(); }))
      << "Task Manager's switch-off is still there";
  EXPECT_TRUE(ReadString(kRunKey, L"QUELLOX").has_value());
  DeleteValue(kApprovedKey, L"QUELLOX");
}

TEST_F(StartupTest, MissingPublicDatabaseIsToldAndTheProgramEnds) {
  Session().WritePrivateRules({"mine||||0|0|12|12"});
  Process* quellox = Session().Start();
  ASSERT_NE(quellox, nullptr);

  const MessageBoxInfo box = WaitForMessageBox(quellox->Pid(), kStartTimeout);
  ASSERT_TRUE(box) << "no message for the missing database";
  // The message names the folder it looked in.
  EXPECT_EQ(box.Text.rfind(std::string(kPublicMissing) + "\r\n查找的文件夹: ", 0), 0u) << box.Text;
  EXPECT_GT(box.Text.size(), std::string(kPublicMissing).size() + 24);
  SaveScreenshot("public-data-missing");
  ASSERT_TRUE(PressButtonId(box, IDOK));
  EXPECT_EQ(quellox->WaitForExit(kExitTimeout), 0u);
  EXPECT_TRUE(KeyExists(kSettingsKey));
  EXPECT_FALSE(ReadValue(kSettingsKey, L"FirstTimeRun").has_value());
  EXPECT_FALSE(ReadString(kRunKey, L"QUELLOX").has_value());
}

// A backup tool or a scanner holds the block log without sharing it while the program
// starts at logon: the program says so once and blocks; once the file is free, the next
// block reaches it after the earlier records.
TEST_F(StartupTest, BlockLogHeldByAnotherProgramAtStartIsSaidOnceAndBlockingGoesOn) {
  MarkFirstRunDone();
  Session().WritePublicRules({"QxHeldLog广告||||0|0|12|12"});
  Session().WriteBlockLog({"旧的广告|old.exe|2016/7/6 9:05:05"});
  HANDLE holder = ::CreateFileW(Session().PathOf(kBlockLogFile).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  Process* quellox = Session().Start();
  ASSERT_NE(quellox, nullptr);

  const MessageBoxInfo notice = WaitForMessageBox(quellox->Pid(), kStartTimeout);
  ::CloseHandle(holder);
  ASSERT_TRUE(notice) << "nothing was said of the held log";
  EXPECT_NE(notice.Text.find("无法读取拦截记录文件"), std::string::npos) << notice.Text;
  SaveScreenshot("held-log-notice");
  ASSERT_TRUE(PressButtonId(notice, IDOK));

  const Popup popup = Session().StartPopup({{.Caption = "QxHeldLog广告 now", .X = 850, .Y = 480}});
  ASSERT_TRUE(popup);
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Gone(popup.Windows[0]); })) << "not blocked after the notice";
  const auto logLines = [&] { return SplitLines(CodePageToUtf8(Session().ReadFile(kBlockLogFile), kChineseCodePage)); };
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return logLines().size() == 2; }));
  const std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "旧的广告|old.exe|2016/7/6 9:05:05");
  EXPECT_EQ(lines[1].rfind("QxHeldLog广告 now|quellox_popup.exe|", 0), 0u) << lines[1];
  // Said once: no box came with the block.
  EXPECT_FALSE(WaitForMessageBox(quellox->Pid(), Millis{800}));
  EXPECT_TRUE(quellox->IsRunning());
}

// A year of blocks and a full database: the lists hold every row, read from outside as
// an accessibility tool reads them, with the numbers and texts of the first and last.
TEST_F(StartupTest, LargeLogAndDatabaseShowEveryRow) {
  constexpr int kRules = 20000;
  constexpr int kLines = 100000;
  MarkFirstRunDone();
  std::vector<std::string> rules;
  for (int i = 1; i <= kRules; ++i) rules.push_back("大库规则 " + std::to_string(i) + "|QxBigClass|400*300||0|0|12|12");
  Session().WritePublicRules(rules);
  std::vector<std::string> lines;
  for (int i = 1; i <= kLines; ++i) lines.push_back("一年的广告 " + std::to_string(i) + "|ad.exe|2016/7/6 9:05:05");
  Session().WriteBlockLog(lines);
  Process* quellox = Session().Start();
  ASSERT_NE(quellox, nullptr);
  HWND main = Session().WaitForMainWindow(quellox->Pid());
  ASSERT_NE(main, nullptr);
  // The window exists a moment before its controls do.
  HWND ruleList = PollUntil(kStartTimeout, [&] { return FindDescendantById(main, mainid::lvData); });
  HWND blockList = PollUntil(kStartTimeout, [&] { return FindDescendantById(main, mainid::lvBlockList); });
  ASSERT_NE(ruleList, nullptr);
  ASSERT_NE(blockList, nullptr);
  ASSERT_TRUE(
      PollUntil(kStartTimeout, [&] { return ListRowCount(ruleList) == kRules && ListRowCount(blockList) == kLines; }))
      << ListRowCount(ruleList) << " rules, " << ListRowCount(blockList) << " log rows";
  EXPECT_EQ(ReadListRow(ruleList, 0), (ListRow{"1", "大库规则 1", "QxBigClass", "400*300", "是", "启用", "0"}));
  EXPECT_EQ(ReadListRow(ruleList, kRules - 1),
            (ListRow{"20000", "大库规则 20000", "QxBigClass", "400*300", "是", "启用", "0"}));
  EXPECT_EQ(ReadListRow(blockList, 0), (ListRow{"1", "一年的广告 1", "ad.exe", "2016/7/6 9:05:05", ""}));
  EXPECT_EQ(ReadListRow(blockList, kLines - 1),
            (ListRow{"100000", "一年的广告 100000", "ad.exe", "2016/7/6 9:05:05", ""}));
  EXPECT_TRUE(quellox->IsRunning());
}

}  // namespace
}  // namespace quellox::e2e
