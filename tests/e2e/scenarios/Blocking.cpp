// Blocking real pop-up windows: caption, class and size, process and click rules, the
// block log file, the block list and the counter.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "driver/CounterReader.h"
#include "driver/Files.h"
#include "driver/Input.h"
#include "driver/ListViewReader.h"
#include "driver/ScenarioFixture.h"
#include "driver/Screenshot.h"
#include "driver/Text.h"
#include "driver/WindowFinder.h"
#include "platform/win32/app/ControlIds.h"

namespace quellox::e2e {
namespace {

constexpr Millis kBlockDeadline{1000};
// Out of the main window's way, so the counter stays in sight.
constexpr int kPopupX = 850;
constexpr int kPopupY = 480;

const std::vector<std::string> kRules = {
    "广告||||0|0|12|12",       "*|QxAdClass|400*300||0|0|12|12",
    "Quellox v3||||0|0|12|12", "NoWindowHasThisCaption|||adware_popup.exe|1|0|12|12",
    "顽固||||0|1|12|12",
};
const std::vector<std::string> kEarlierLog = {
    "旧窗口一|a.exe|2016/7/6 9:05:05", "旧窗口二|b.exe|2016/7/6 9:05:06", "|c.exe|2016/7/7",
    "旧|d.exe|2016/7/8 1:00:00",       "旧五|e.exe|2016/7/9 1:00:00",     "旧六||2016/7/9 2:00:00",
    "旧七|g.exe|2016/7/9 3:00:00"};

class BlockingTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    MarkFirstRunDone();
    Session().WritePublicRules(kRules);
    Session().WriteBlockLog(kEarlierLog);
    ASSERT_NO_FATAL_FAILURE(StartAndShow());
    blockList_ = FindDescendantById(main_, mainid::lvBlockList);
    ASSERT_NE(blockList_, nullptr);
  }

  PopupWindow At(PopupWindow window) {
    window.X = kPopupX;
    window.Y = kPopupY;
    return window;
  }

  // The log's lines after the earlier ones, decoded from code page 936.
  std::vector<std::string> NewLogLines() {
    const std::vector<std::string> lines =
        SplitLines(CodePageToUtf8(Session().ReadFile(kBlockLogFile), kChineseCodePage));
    if (lines.size() < kEarlierLog.size()) return {};
    return std::vector<std::string>(lines.begin() + static_cast<long>(kEarlierLog.size()), lines.end());
  }

  std::optional<std::string> WaitForRecordStartingWith(const std::string& prefix) {
    return PollUntil(Millis{3000}, [&]() -> std::optional<std::string> {
      for (const std::string& line : NewLogLines()) {
        if (line.rfind(prefix, 0) == 0) return line;
      }
      return std::nullopt;
    });
  }

  HWND blockList_ = nullptr;
};

TEST_F(BlockingTest, CounterAndListShowTheLogAtStart) {
  std::vector<HWND> digitControls;
  for (int id : {mainid::imgNum4, mainid::imgNum3, mainid::imgNum2, mainid::imgNum1}) {
    digitControls.push_back(FindDescendantById(main_, id));
    ASSERT_NE(digitControls.back(), nullptr);
  }
  // The window has only just been shown: the digits are read once all are painted.
  std::vector<std::optional<int>> digits;
  PollUntil(Millis{3000}, [&] {
    digits.clear();
    for (HWND digit : digitControls) digits.push_back(ReadDigitPicture(digit, Session().Exe()));
    return std::all_of(digits.begin(), digits.end(), [](const std::optional<int>& d) { return d.has_value(); });
  });
  SaveScreenshot("counter-at-start", main_);
  EXPECT_EQ(digits, (std::vector<std::optional<int>>{0, 0, 0, 7}));

  const std::vector<ListRow> rows = ReadListView(blockList_);
  ASSERT_EQ(rows.size(), kEarlierLog.size());
  // Records from before the rule column name no rule.
  EXPECT_EQ(rows[0], (ListRow{"1", "旧窗口一", "a.exe", "2016/7/6 9:05:05", ""}));
  EXPECT_EQ(rows[2], (ListRow{"3", "", "c.exe", "2016/7/7", ""}));
  EXPECT_EQ(rows[6].at(0), "7");
}

TEST_F(BlockingTest, CaptionRuleClosesThePopupWithinASecondAndRecordsIt) {
  const Popup popup = Session().StartPopup({At({.Caption = "xx广告yy"})});
  ASSERT_TRUE(popup);
  EXPECT_TRUE(PollUntil(kBlockDeadline, [&] { return Gone(popup.Windows[0]); })) << "still open after a second";

  const auto record = WaitForRecordStartingWith("xx广告yy|quellox_popup.exe|");
  ASSERT_TRUE(record.has_value()) << "not in the block log";
  const std::string timeText = record->substr(std::string("xx广告yy|quellox_popup.exe|").size());
  EXPECT_FALSE(timeText.empty());
  // The earlier records are written back unchanged, in the ANSI code page.
  const std::vector<std::string> lines =
      SplitLines(CodePageToUtf8(Session().ReadFile(kBlockLogFile), kChineseCodePage));
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(kEarlierLog.size())),
            kEarlierLog);
  EXPECT_EQ(Session().ReadFile(kBlockLogFile).rfind(kUtf8Bom, 0), std::string::npos);

  const std::vector<ListRow> rows = ReadListView(blockList_);
  ASSERT_EQ(rows.size(), kEarlierLog.size() + 1);
  EXPECT_EQ(rows.back(), (ListRow{"8", "xx广告yy", "quellox_popup.exe", timeText, "公共 1"}));
  // The counter counts it at once.
  HWND ones = FindDescendantById(main_, mainid::imgNum1);
  EXPECT_TRUE(PollUntil(Millis{1000}, [&] { return ReadDigitPicture(ones, Session().Exe()) == 8; }));
}

TEST_F(BlockingTest, ClassAndSizeRuleClosesOnlyTheWindowOfThatSize) {
  const Popup popup = Session().StartPopup({At({.Caption = "plain one", .ClassName = "QxAdClass"}),
                                            {.Caption = "plain two", .ClassName = "QxAdClass", .Width = 401}});
  ASSERT_TRUE(popup);
  EXPECT_TRUE(PollUntil(kBlockDeadline, [&] { return Gone(popup.Windows[0]); })) << "400*300 window still open";
  EXPECT_TRUE(HoldsFor(Millis{800}, [&] { return !Gone(popup.Windows[1]); })) << "401*300 window was closed";
  EXPECT_TRUE(WaitForRecordStartingWith("plain one|quellox_popup.exe|").has_value());
}

TEST_F(BlockingTest, ForceTerminateRuleEndsTheOwningProcess) {
  const Popup popup =
      Session().StartPopup({At({.Caption = "ignores close", .Behaviour = "ignore-close"})}, "adware_popup.exe");
  // The rule finds the helper through any captioned window of it (Wine gives each process
  // a hidden "Default IME" window), so it may end before it has reported its windows.
  ASSERT_NE(popup.Owner, nullptr);
  EXPECT_TRUE(popup.Owner->WaitForExit(Millis{2000}).has_value()) << "the process still runs";
  const auto record = PollUntil(Millis{3000}, [&]() -> std::optional<std::string> {
    for (const std::string& line : NewLogLines()) {
      if (line.find("|adware_popup.exe|") != std::string::npos) return line;
    }
    return std::nullopt;
  });
  EXPECT_TRUE(record.has_value()) << "not in the block log";
}

// A program too busy to take the close request at once (1.5 s inside it) lets its pop-up
// go after the request timed out, while the cycles leave the unanswering window alone for
// a while: the block is still recorded, once.
TEST_F(BlockingTest, APopupThatItsBusyProgramClosesLateIsRecordedOnce) {
  const Popup popup = Session().StartPopup({At({.Caption = "广告 忙", .Behaviour = "slow-close", .HangMs = 1500})});
  ASSERT_TRUE(popup);
  EXPECT_TRUE(PollUntil(Millis{8000}, [&] { return !::IsWindow(popup.Windows[0]); })) << "still open";
  const auto records = [&] {
    const std::vector<std::string> lines = NewLogLines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.starts_with("广告 忙|quellox_popup.exe|"); });
  };
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return records() > 0; })) << "not in the block log";
  EXPECT_TRUE(HoldsFor(Millis{1000}, [&] { return records() == 1; })) << records() << " records";
}

// The counter counts the blocks of this run as they are recorded, without a restart.
class CounterTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    MarkFirstRunDone();
    Session().WritePublicRules(kRules);
    ASSERT_NO_FATAL_FAILURE(StartAndShow());
  }
  std::vector<std::optional<int>> Digits() {
    std::vector<std::optional<int>> digits;
    for (int id : {mainid::imgNum4, mainid::imgNum3, mainid::imgNum2, mainid::imgNum1}) {
      digits.push_back(ReadDigitPicture(FindDescendantById(main_, id), Session().Exe()));
    }
    return digits;
  }
};

TEST_F(CounterTest, ShowsThreeAfterThreeBlocks) {
  for (int i = 1; i <= 3; ++i) {
    const Popup popup = Session().StartPopup({{.Caption = "广告 " + std::to_string(i), .X = kPopupX, .Y = kPopupY}});
    ASSERT_TRUE(popup);
    ASSERT_TRUE(PollUntil(kBlockDeadline, [&] { return Gone(popup.Windows[0]); })) << i << " still open";
  }
  const std::vector<std::optional<int>> three{0, 0, 0, 3};
  std::vector<std::optional<int>> digits;
  EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return (digits = Digits()) == three; }));
  SaveScreenshot("counter-after-three", main_);
  EXPECT_EQ(digits, three);
}

// A drive attached while the program runs (a USB stick, a new volume) is a device the
// program has not seen at start. Wine's mount manager adds one as winecfg does: a new
// volume with a letter. The layout is the request Wine 8 reads; other Wines may refuse it.
struct WineUnixDrive {
  ULONG Size;
  ULONG Type;
  ULONG FsType;
  DWORD Serial;
  ULONGLONG UnixDevice;
  WCHAR Letter;
  USHORT MountPointOffset;
  USHORT DeviceOffset;
  USHORT LabelOffset;
};
constexpr DWORD kDefineUnixDrive = CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

// Maps letter to a Linux folder, or with no folder takes the letter away again.
bool DefineWineDrive(wchar_t letter, const std::string& linuxFolder) {
  std::string request(sizeof(WineUnixDrive), '\0');
  if (!linuxFolder.empty()) request += linuxFolder + '\0';
  WineUnixDrive drive{};
  drive.Size = static_cast<ULONG>(request.size());
  drive.Type = DRIVE_FIXED;
  drive.Letter = static_cast<WCHAR>(std::towlower(letter));
  drive.MountPointOffset = linuxFolder.empty() ? 0 : static_cast<USHORT>(sizeof(WineUnixDrive));
  std::memcpy(request.data(), &drive, sizeof(drive));
  HANDLE manager = ::CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (manager == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  const bool done = ::DeviceIoControl(manager, kDefineUnixDrive, request.data(), static_cast<DWORD>(request.size()),
                                      nullptr, 0, &returned, nullptr) != FALSE;
  ::CloseHandle(manager);
  return done;
}

TEST_F(BlockingTest, AProgramOnADriveAddedAfterStartIsNamedAndItsProcessRuleActs) {
  // The drives as they were at start are read: a first block went through a process name.
  const Popup early = Session().StartPopup({At({.Caption = "xx广告yy"})});
  ASSERT_TRUE(early);
  ASSERT_TRUE(WaitForRecordStartingWith("xx广告yy|quellox_popup.exe|").has_value());

  wchar_t letter = 0;
  const DWORD used = ::GetLogicalDrives();
  for (wchar_t candidate = L'Q'; candidate <= L'Y' && letter == 0; ++candidate) {
    if (!(used & (1u << (candidate - L'A')))) letter = candidate;
  }
  ASSERT_NE(letter, 0) << "no free drive letter";
  const std::string linuxFolder = QUELLOX_E2E_BUILD_DIR "/work/late-drive";
  RemoveTree(WinePath(linuxFolder));
  ASSERT_TRUE(::CreateDirectoryW(WinePath(linuxFolder).c_str(), nullptr));
  ASSERT_TRUE(::CopyFileW(PopupExe().c_str(), WinePath(linuxFolder + "/adware_popup.exe").c_str(), FALSE));
  if (!DefineWineDrive(letter, linuxFolder)) {
    GTEST_SKIP() << "this Wine's mount manager adds no drive (error " << ::GetLastError() << ")";
  }
  struct TakeAway {
    wchar_t Letter;
    ~TakeAway() { DefineWineDrive(Letter, {}); }
  } takeAway{letter};
  wchar_t device[MAX_PATH] = {};
  const wchar_t drive[] = {letter, L':', 0};
  ASSERT_NE(::QueryDosDeviceW(drive, device, MAX_PATH), 0u) << "the new drive has no device";

  // The rule names only the process, so only a resolved name can end it.
  const std::wstring exe = std::wstring(drive) + L"\\adware_popup.exe";
  const Popup popup = StartPopup(Session().Processes(), {At({.Caption = "ignores close", .Behaviour = "ignore-close"})},
                                 Session().Dir(), exe);
  ASSERT_NE(popup.Owner, nullptr) << "nothing started from " << Utf8(exe) << " on " << Utf8(device);
  EXPECT_TRUE(popup.Owner->WaitForExit(Millis{3000}).has_value()) << "the process rule did not act";
  const auto record = PollUntil(Millis{3000}, [&]() -> std::optional<std::string> {
    for (const std::string& line : NewLogLines()) {
      if (line.find("|adware_popup.exe|") != std::string::npos) return line;
    }
    return std::nullopt;
  });
  EXPECT_TRUE(record.has_value()) << "no record naming adware_popup.exe";
}

TEST_F(BlockingTest, ClickRuleClosesAStubbornWindowAndPutsTheCursorBack) {
  const POINT parked{1250, 780};
  MoveCursor(parked);
  const Popup popup = Session().StartPopup({At({.Caption = "顽固窗口", .Behaviour = "click-close"})});
  ASSERT_TRUE(popup);
  // The first cycle only asks it to close; the next one clicks its close spot.
  EXPECT_TRUE(PollUntil(Millis{2500}, [&] { return Gone(popup.Windows[0]); })) << "still open";
  // The window goes at the press; the cursor comes back after the release, and must stay
  // back once the pointer motion of the click has been handled everywhere.
  const auto parkedAgain = [&] {
    const POINT now = CursorPos();
    return now.x == parked.x && now.y == parked.y;
  };
  EXPECT_TRUE(PollUntil(Millis{1000}, parkedAgain)) << "cursor at " << CursorPos().x << "," << CursorPos().y;
  EXPECT_TRUE(HoldsFor(Millis{500}, parkedAgain)) << "cursor moved to " << CursorPos().x << "," << CursorPos().y;
  EXPECT_TRUE(WaitForRecordStartingWith("顽固窗口|quellox_popup.exe|").has_value());
  // Recorded once: the dead handle gets no close request and no second line.
  EXPECT_TRUE(HoldsFor(Millis{800}, [&] { return NewLogLines().size() == 1; })) << NewLogLines().size() << " new lines";
}

TEST_F(BlockingTest, MainWindowIsNeverClosed) {
  // "Quellox v3" is part of the main window's caption.
  EXPECT_TRUE(HoldsFor(Millis{1500}, [&] { return IsShown(main_) && quellox_->IsRunning(); }));
  EXPECT_TRUE(NewLogLines().empty());
}

// Pop-ups already on the screen when the program starts.
class BlockingAtStartTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    MarkFirstRunDone();
    Session().WritePublicRules(kRules);
  }
};

// A program too busy to answer (its thread asleep inside WM_CLOSE) owns the upper pop-up;
// another program's pop-up of the same rule lies below it. The busy one is left alone
// while it does not answer, and the rule goes on to the one below.
TEST_F(BlockingAtStartTest, ABusyPopupDoesNotShieldTheOneBelowIt) {
  const Popup lower = Session().StartPopup({{.Caption = "xx广告 two", .X = kPopupX, .Y = kPopupY}});
  ASSERT_TRUE(lower);
  const Popup upper = Session().StartPopup(
      {{.Caption = "xx广告 one", .X = kPopupX - 60, .Y = kPopupY - 60, .Behaviour = "hang", .HangMs = 30000}});
  ASSERT_TRUE(upper);
  ASSERT_NO_FATAL_FAILURE(StartAndShow());
  EXPECT_TRUE(PollUntil(Millis{5000}, [&] { return Gone(lower.Windows[0]); })) << "the lower pop-up stayed";
  EXPECT_TRUE(::IsWindow(upper.Windows[0]));
  upper.Owner->Kill();
}

}  // namespace
}  // namespace quellox::e2e
