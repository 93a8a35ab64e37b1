// The user's own windows against public rules: a protected program's document, trusted
// programs, switched-off rules and which rule did a block, with programs nobody here wrote.
#include <gtest/gtest.h>

#include "driver/Files.h"
#include "driver/ScenarioFixture.h"
#include "driver/Screenshot.h"
#include "driver/Text.h"
#include "driver/WindowFinder.h"

namespace quellox::e2e {
namespace {

const char* const kHot = "今日热点";
const std::vector<std::string> kRules = {"今日热点||||0|0|12|12"};

bool Gone(HWND window) { return !::IsWindow(window) || !::IsWindowVisible(window); }

class ProtectionTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    MarkFirstRunDone();
    Session().WritePublicRules(kRules);
    quellox_ = Session().Start();
    ASSERT_NE(quellox_, nullptr);
    ASSERT_NE(Session().WaitForMainWindow(quellox_->Pid()), nullptr);
  }

  // Wine's own Notepad showing a file of the user's named like a public rule's caption.
  HWND StartNotepadWith(const std::string& fileName) {
    const std::wstring path = Session().PathOf(fileName);
    if (!WriteBytes(path, "the user's own notes\r\n")) return nullptr;
    Process* notepad = Session().Processes().Start(L"C:\\windows\\system32\\notepad.exe", {path}, Session().Dir());
    if (notepad == nullptr) return nullptr;
    return PollUntil(Millis{10000}, [&]() -> HWND {
      for (HWND window : TopWindows({.Pid = notepad->Pid(), .VisibleOnly = true})) {
        if (WindowText(window).find(kHot) != std::string::npos) return window;
      }
      return nullptr;
    });
  }
};

TEST_F(ProtectionTest, NotepadsDocumentStaysWhileAnotherProgramsPopupOfTheSameCaptionGoes) {
  HWND notepad = StartNotepadWith(std::string(kHot) + ".txt");
  ASSERT_NE(notepad, nullptr) << "Notepad did not show the file";
  const Popup popup = Session().StartPopup({{.Caption = std::string(kHot) + " 新闻", .X = 700, .Y = 420}});
  ASSERT_TRUE(popup);
  EXPECT_TRUE(PollUntil(Millis{2000}, [&] { return Gone(popup.Windows[0]); })) << "the pop-up is still open";
  EXPECT_TRUE(HoldsFor(Millis{1500}, [&] { return !Gone(notepad); })) << "Notepad's window was closed";
  SaveScreenshot("protection-notepad-stays");
  const std::string log = CodePageToUtf8(Session().ReadFile(kBlockLogFile), kChineseCodePage);
  EXPECT_NE(log.find(std::string(kHot) + " 新闻|quellox_popup.exe|"), std::string::npos) << log;
  EXPECT_EQ(log.find("notepad.exe"), std::string::npos) << log;
}

}  // namespace
}  // namespace quellox::e2e
