// The dialogs adapter: real message boxes, answered from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/Win32Dialogs.h"
#include "platform/win32/adapters/WindowsApi.h"

namespace quellox {
namespace {

// Waits for the message box with this title and presses the button with this id.
class BoxAnswerer {
 public:
  BoxAnswerer(const std::wstring& title, int buttonId)
      : thread_([this, title, buttonId] {
          for (int waited = 0; waited < 10000; waited += 20) {
            HWND box = ::FindWindowW(L"#32770", title.c_str());
            if (box != nullptr) {
              HWND text = ::FindWindowExW(box, nullptr, L"Static", nullptr);
              wchar_t buffer[256] = {};
              while (text != nullptr && ::GetWindowTextW(text, buffer, 256) == 0) {
                text = ::FindWindowExW(box, text, L"Static", nullptr);
              }
              shownText_ = ToUtf8(buffer);
              answered_ = ::PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(buttonId), 0) != FALSE;
              return;
            }
            ::Sleep(20);
          }
        }) {}
  ~BoxAnswerer() { Join(); }
  void Join() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  bool Answered() const { return answered_; }
  const std::string& ShownText() const { return shownText_; }

 private:
  std::atomic<bool> answered_{false};
  std::string shownText_;
  std::thread thread_;
};

struct ConfirmCase {
  int Button;
  bool Expected;
};

class ConfirmTest : public ::testing::TestWithParam<ConfirmCase> {};

TEST_P(ConfirmTest, AnswersTrueOnlyForYes) {
  Win32Dialogs dialogs;
  const std::string caption = "分享 " + std::to_string(GetParam().Button);
  BoxAnswerer answerer(ToUtf16(caption), GetParam().Button);
  const bool answer = dialogs.Confirm(DialogOwner::None, caption, "确定要分享吗?");
  answerer.Join();
  EXPECT_TRUE(answerer.Answered());
  EXPECT_EQ(answer, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Buttons, ConfirmTest, ::testing::Values(ConfirmCase{IDYES, true}, ConfirmCase{IDNO, false}));

TEST(DialogsTest, MessageShowsItsTextUnderTheProgramTitle) {
  Win32Dialogs dialogs;
  BoxAnswerer answerer(L"Quellox", IDOK);
  dialogs.Message(DialogOwner::Main, "标题内容不能为空!");
  answerer.Join();
  EXPECT_TRUE(answerer.Answered());
  EXPECT_EQ(answerer.ShownText(), "标题内容不能为空!");
}

// A box from the tray has a hidden owner or none and must not open behind other windows;
// one over a shown window of ours stays in that window's band. Wine 8 does not make a
// box topmost for MB_TOPMOST, so the style is what is checked here.
TEST(MessageBoxStyleTest, EveryBoxComesToTheFront) {
  for (const bool shown : {false, true}) {
    const unsigned style = MessageBoxStyle(MB_YESNO | MB_ICONQUESTION, shown);
    EXPECT_EQ(style & MB_SETFOREGROUND, static_cast<unsigned>(MB_SETFOREGROUND));
    EXPECT_EQ(style & (MB_YESNO | MB_ICONQUESTION), static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ((style & MB_TOPMOST) != 0, !shown);
  }
}

}  // namespace
}  // namespace quellox
