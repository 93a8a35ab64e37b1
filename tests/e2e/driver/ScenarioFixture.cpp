#include "driver/ScenarioFixture.h"

#include "driver/Screenshot.h"
#include "driver/WindowFinder.h"

namespace quellox::e2e {

std::string ScenarioTest::CaseName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

void ScenarioTest::SetUp() {
  ClearQuelloxRegistry();
  session_ = std::make_unique<QuelloxSession>(CaseName());
}

void ScenarioTest::TearDown() {
  if (HasFailure()) SaveScreenshot(CaseName() + "-failure");
  session_.reset();
  ClearQuelloxRegistry();
}

HWND ShowThroughSecondStart(QuelloxSession& session, DWORD firstPid) {
  HWND main = session.WaitForMainWindow(firstPid);
  if (!main) {
    ADD_FAILURE() << "no main window of the first instance";
    return nullptr;
  }
  // A user's second start comes when the first one sits in its message loop.
  if (HANDLE first = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, firstPid)) {
    ::WaitForInputIdle(first, 10000);
    ::CloseHandle(first);
  }
  Process* second = session.Start();
  const auto exitCode = second ? second->WaitForExit(Millis{10000}) : std::nullopt;
  if (exitCode != 0u) {
    ADD_FAILURE() << "the second start did not end with 0";
    return nullptr;
  }
  if (!PollUntil(Millis{5000}, [&] { return IsShown(main); })) {
    std::string others;
    for (HWND window : TopWindows(WindowQuery{.ClassName = kMainClass})) {
      others += " " + std::to_string(WindowPid(window)) + (::IsWindowVisible(window) ? "(shown)" : "(hidden)");
    }
    ADD_FAILURE() << "the second start did not show the first instance's window (pid " << firstPid
                  << "); main windows by pid:" << others;
    return nullptr;
  }
  return main;
}

std::string TodayStampText() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return std::to_string((now.wYear % 100) * 10000 + now.wMonth * 100 + now.wDay);
}

}  // namespace quellox::e2e
