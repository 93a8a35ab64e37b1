// Window events: a pop-up is closed because its creation was reported, not because the
// check timer came round. The timer is made an hour long here (a setting that can only
// lengthen it), so any block within the deadline can only come from an event.
#include <gtest/gtest.h>

#include "driver/Files.h"
#include "driver/RegistryAccess.h"
#include "driver/ScenarioFixture.h"
#include "driver/Text.h"
#include "driver/WindowFinder.h"

namespace quellox::e2e {
namespace {

constexpr DWORD kHourMs = 60 * 60 * 1000;
constexpr Millis kBlockDeadline{5000};

class WindowEventsTest : public ScenarioTest {
 protected:
  // Quellox with the given window-events setting, idle in its message loop.
  void StartQuellox(std::optional<DWORD> windowEvents) {
    MarkFirstRunDone();
    ASSERT_TRUE(WriteDword(kSettingsKey, L"CheckIntervalMs", kHourMs));
    if (windowEvents) {
      ASSERT_TRUE(WriteDword(kSettingsKey, L"WindowEvents", *windowEvents));
    }
    Session().WritePublicRules({"广告||||0|0|12|12"});
    Process* quellox = Session().Start();
    ASSERT_NE(quellox, nullptr);
    ASSERT_NE(Session().WaitForMainWindow(quellox->Pid()), nullptr);
    if (HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, quellox->Pid())) {
      ::WaitForInputIdle(process, 10000);
      ::CloseHandle(process);
    }
  }

  bool Recorded(const std::string& prefix) {
    for (const std::string& line : SplitLines(CodePageToUtf8(Session().ReadFile(kBlockLogFile), kChineseCodePage))) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(WindowEventsTest, ACreatedPopupIsClosedAndRecordedWithoutWaitingForTheTimer) {
  StartQuellox(std::nullopt);
  for (int round = 0; round < 3; ++round) {
    const std::string caption = "事件广告 " + std::to_string(round);
    const Popup popup = Session().StartPopup({{.Caption = caption, .X = 700, .Y = 400}});
    ASSERT_TRUE(popup);
    EXPECT_TRUE(PollUntil(kBlockDeadline, [&] { return Gone(popup.Windows[0]); }))
        << "round " << round << ": still open with the timer an hour away";
    EXPECT_TRUE(PollUntil(Millis{3000}, [&] { return Recorded(caption + "|quellox_popup.exe|"); }))
        << "round " << round << ": not in the block log";
  }
}

TEST_F(WindowEventsTest, WithWindowEventsSwitchedOffOnlyTheTimerBlocks) {
  StartQuellox(DWORD{0});
  const Popup popup = Session().StartPopup({{.Caption = "事件广告", .X = 700, .Y = 400}});
  ASSERT_TRUE(popup);
  EXPECT_TRUE(HoldsFor(Millis{2000}, [&] { return !Gone(popup.Windows[0]); })) << "closed without an event";
}

}  // namespace
}  // namespace quellox::e2e
