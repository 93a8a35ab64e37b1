// Letting messages through from programs with lower rights, on a real window of this
// program, with the system's call and with a refusal played in its place.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/adapters/MessageFilter.h"
#include "platform/win32/adapters/WindowsApi.h"
#include "system/DiagnosticLog.h"

namespace quellox {
namespace {

// What the played filter was asked; it refuses kRefused as a copy below Medium integrity is
// refused (access denied).
std::vector<std::pair<HWND, UINT>> asked;
constexpr UINT kRefused = WM_APP + 2;

BOOL WINAPI PlayedFilter(HWND window, UINT message, DWORD action, PCHANGEFILTERSTRUCT) {
  if (action != MSGFLT_ALLOW) return FALSE;
  asked.emplace_back(window, message);
  if (message == kRefused) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

class MessageFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = ::CreateWindowExW(0, L"STATIC", L"filtered", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    asked.clear();
  }
  void TearDown() override { ::DestroyWindow(window_); }

  HWND window_ = nullptr;
};

TEST_F(MessageFilterTest, TheSystemLetsOurOwnWindowsMessagesThrough) {
  std::vector<std::string> logged;
  DiagnosticSinks sinks([&](std::string_view line) { logged.emplace_back(line); });
  EXPECT_TRUE(LetThroughFromLowerRights(window_, {WM_APP + 1, ::RegisterWindowMessageW(L"TaskbarCreated")}));
  EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(MessageFilterTest, ARefusalIsLoggedAndTheOtherMessagesAreStillLetThrough) {
  const MessageFilterFunction system = ReplaceMessageFilterFunction(&PlayedFilter);
  std::vector<std::string> logged;
  bool all = true;
  {
    DiagnosticSinks sinks([&](std::string_view line) { logged.emplace_back(line); });
    all = LetThroughFromLowerRights(window_, {WM_APP + 1, kRefused, 0, WM_APP + 3});
  }
  ReplaceMessageFilterFunction(system);

  EXPECT_FALSE(all);
  const std::vector<std::pair<HWND, UINT>> expected{{window_, WM_APP + 1}, {window_, kRefused}, {window_, WM_APP + 3}};
  EXPECT_EQ(asked, expected) << "a message left out, or one that did not register asked for";
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("ChangeWindowMessageFilterEx failed: error 5"), std::string::npos) << logged[0];
}

}  // namespace
}  // namespace quellox
