// Building the windows: a failure on the way is shown with its reason and ends the
// program with a non-zero exit code; an error that escapes a window's handler is shown and
// the program goes on. This test program has no resources, so no picture loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "online/WorkerHttp.h"
#include "platform/win32/adapters/CngVerifier.h"
#include "platform/win32/adapters/MessageFilter.h"
#include "platform/win32/adapters/Utf16.h"
#include "platform/win32/adapters/Win32Desktop.h"
#include "platform/win32/adapters/Win32EventLoop.h"
#include "platform/win32/adapters/Win32FileSystem.h"
#include "platform/win32/adapters/Win32Locale.h"
#include "platform/win32/adapters/Win32Registry.h"
#include "platform/win32/adapters/Win32Shell.h"
#include "platform/win32/adapters/WinHttpTransport.h"
#include "platform/win32/adapters/WindowsApi.h"
#include "platform/win32/app/Program.h"
#include "platform/win32/app/Win32MainWindow.h"
#include "platform/win32/app/Window.h"
#include "ports/Platform.h"
#include "system/DiagnosticLog.h"

namespace quellox {
namespace {

class RecordingDialogs final : public Dialogs {
 public:
  void Message(DialogOwner, const std::string& text) override { Shown.push_back(text); }
  bool Confirm(DialogOwner, const std::string&, const std::string& text) override {
    Shown.push_back(text);
    return false;
  }
  void Error(const std::string& text) override { Errors.push_back(text); }

  std::vector<std::string> Shown;
  std::vector<std::string> Errors;
};

class StartupTest : public ::testing::Test {
 protected:
  int Run() {
    Platform platform{desktop_, registry_, files_, locale_, http_, shell_, dialogs_, loop_, verifier_};
    return RunProgram(platform, [](WindowHandle, WindowHandle) {});
  }

  Win32Desktop desktop_;
  Win32Registry registry_;
  Win32FileSystem files_;
  Win32Locale locale_;
  Win32Shell shell_;
  RecordingDialogs dialogs_;
  Win32EventLoop loop_;
  CngVerifier verifier_;
  WorkerHttp http_{std::make_shared<WinHttpTransport>(), loop_};
};

const std::wstring kMainClassName = ToUtf16(kMainWindowClass);

// Runs first: the program's own registration of the class would make this one fail.
TEST_F(StartupTest, AWindowClassThatDoesNotRegisterIsShownAndEndsTheProgram) {
  WNDCLASSEXW taken{};
  taken.cbSize = sizeof(taken);
  taken.lpfnWndProc = ::DefWindowProcW;
  taken.hInstance = ::GetModuleHandleW(nullptr);
  taken.lpszClassName = kMainClassName.c_str();
  ASSERT_NE(::RegisterClassExW(&taken), 0);

  EXPECT_EQ(Run(), kStartupFailedExitCode);
  ASSERT_EQ(dialogs_.Errors.size(), 1u);
  EXPECT_NE(dialogs_.Errors[0].find("window class TFrmQuellox cannot be registered"), std::string::npos)
      << dialogs_.Errors[0];
  EXPECT_TRUE(dialogs_.Shown.empty());
  ::UnregisterClassW(kMainClassName.c_str(), ::GetModuleHandleW(nullptr));
}

TEST_F(StartupTest, APictureThatDoesNotLoadIsShownAndEndsTheProgram) {
  EXPECT_EQ(Run(), kStartupFailedExitCode);
  ASSERT_EQ(dialogs_.Errors.size(), 1u);
  EXPECT_NE(dialogs_.Errors[0].find("PNG resource not found: BACKGROUND"), std::string::npos) << dialogs_.Errors[0];
  // Nothing of the half-built window is left behind.
  EXPECT_EQ(::FindWindowW(kMainClassName.c_str(), nullptr), nullptr);
}

// Run as administrator, the main window must still hear a second start's show request and
// the shell's TaskbarCreated from ordinary programs. A copy that may not widen its filter
// logs the refusal and starts on: here up to the first picture, which this program lacks.
std::vector<std::pair<HWND, UINT>> filterAsked;

BOOL WINAPI RefusingFilter(HWND window, UINT message, DWORD, PCHANGEFILTERSTRUCT) {
  filterAsked.emplace_back(window, message);
  ::SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

TEST_F(StartupTest, TheMainWindowLetsTheShowRequestAndTaskbarCreatedThroughAndARefusalIsLoggedOnly) {
  filterAsked.clear();
  const MessageFilterFunction system = ReplaceMessageFilterFunction(&RefusingFilter);
  std::vector<std::string> logged;
  int exitCode = 0;
  {
    DiagnosticSinks sinks([&](std::string_view line) { logged.emplace_back(line); });
    exitCode = Run();
  }
  ReplaceMessageFilterFunction(system);

  std::vector<UINT> messages;
  for (const auto& [window, message] : filterAsked) {
    EXPECT_NE(window, nullptr);
    messages.push_back(message);
  }
  EXPECT_EQ(messages, (std::vector<UINT>{UM_SHOWMAIN, ::RegisterWindowMessageW(L"TaskbarCreated")}));
  EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                          [](const std::string& line) {
                            return line.find("ChangeWindowMessageFilterEx failed: error 5") != std::string::npos;
                          }),
            2);
  // Start-up went on past the refusals to the next step, the pictures.
  EXPECT_EQ(exitCode, kStartupFailedExitCode);
  ASSERT_EQ(dialogs_.Errors.size(), 1u);
  EXPECT_NE(dialogs_.Errors[0].find("PNG resource not found: BACKGROUND"), std::string::npos) << dialogs_.Errors[0];
}

// A window whose handler fails on one message.
class FailingWindow final : public Window {
 public:
  static constexpr UINT kFail = WM_APP + 7;

  void Create() {
    CreateWindowOf(WindowClass{L"QuelloxFailingWindow"}, 0, L"", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, nullptr);
  }

  std::vector<std::string> Errors;
  int Handled = 0;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kFail) {
      if (wParam) throw std::runtime_error("handler failed");
      ++Handled;
      return 42;
    }
    return Window::OnMessage(message, wParam, lParam);
  }
  void ShowError(const std::string& text) override { Errors.push_back(text); }
};

TEST(WindowTest, AnErrorThatEscapesAHandlerIsShownAndTheWindowGoesOn) {
  FailingWindow window;
  window.Create();
  ASSERT_NE(window.Hwnd(), nullptr);
  EXPECT_EQ(::SendMessageW(window.Hwnd(), FailingWindow::kFail, 1, 0), 0);
  EXPECT_EQ(window.Errors, std::vector<std::string>{"handler failed"});
  EXPECT_EQ(::SendMessageW(window.Hwnd(), FailingWindow::kFail, 0, 0), 42);
  EXPECT_EQ(window.Handled, 1);
}

}  // namespace
}  // namespace quellox
