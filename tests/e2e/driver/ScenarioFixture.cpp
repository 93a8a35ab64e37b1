/*
 * Runs each scenario from a cleared registry to a cleared registry, with a session named after the
 * test case. StartAndShow starts the program and then starts it a second time, which is expected
 * to show the first instance's window and end with 0. The editor helpers click and type in that
 * window, so they need StartAndShow to have succeeded first.
 */
#include "driver/ScenarioFixture.h"

#include "driver/Input.h"
#include "driver/Screenshot.h"
#include "driver/Text.h"
#include "driver/WindowFinder.h"

namespace quellox::e2e {

std::string ScenarioTest::CaseName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterised tests have slashes in their names, which would read as directories in a file
  // name.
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
  // The screenshot is taken while the session still exists, before anything is released.
  if (HasFailure()) SaveScreenshot(CaseName() + "-failure");
  session_.reset();
  ClearQuelloxRegistry();
}

void ScenarioTest::StartAndShow() { StartAndShow(Session()); }

void ScenarioTest::StartAndShow(QuelloxSession& session) {
  quellox_ = session.Start();
  ASSERT_NE(quellox_, nullptr) << "Quellox.exe did not start";
  // The first process stays in quellox_, since the second start gets a Process of its own.
  main_ = ShowThroughSecondStart(session, quellox_->Pid());
  ASSERT_NE(main_, nullptr) << "the main window could not be shown";
}

HWND ScenarioTest::MainControl(int id) const { return FindDescendantById(main_, id); }

HWND ScenarioTest::OpenEditor(int buttonId, Millis timeout) const {
  ClickAt(Centre(ScreenRect(MainControl(buttonId))));
  return WaitForTopWindow(WindowQuery{.ClassName = kEditorClass, .Pid = Pid(), .VisibleOnly = true}, timeout);
}

HWND ScenarioTest::OpenEditorWithCaption(const std::string& caption) const {
  HWND editor = OpenEditor();
  // Gives nullptr also when the editor opened but its caption could not be set; the editor then
  // stays open.
  if (!editor || !SetControlText(FindDescendantById(editor, editorid::edtCaption), caption)) return nullptr;
  return editor;
}

bool SetControlText(HWND control, const std::string& text) {
  const std::wstring wide = Wide(text);
  DWORD_PTR ignored = 0;
  // Windows itself carries the WM_SETTEXT string across processes, so no RemoteMemory is needed
  // here.
  return ::SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), SMTO_ABORTIFHUNG, 2000,
                               &ignored) != 0;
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
  if (!second) {
    ADD_FAILURE() << "the second start did not start";
    return nullptr;
  }
  const auto exitCode = second->WaitForExit(Millis{10000});
  // An empty exitCode also differs from 0, so a second start that still runs after the time-out
  // fails here too.
  if (exitCode != 0u) {
    ADD_FAILURE() << "the second start did not end with 0: "
                  << (exitCode ? "it ended with " + std::to_string(*exitCode) : std::string("it still ran after 10 s"));
    return nullptr;
  }
  // IsShown rejects a minimised window, so the second start must also have restored it.
  if (!PollUntil(Millis{5000}, [&] { return IsShown(main); })) {
    std::string others;
    // Lists every main window with its pid, so the failure tells whether another instance was
    // shown instead.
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
  // 5 March 2024 gives 240000 + 300 + 5 = 240305. Leading zeros drop out: the same day in 2005
  // gives 50305.
  return std::to_string((now.wYear % 100) * 10000 + now.wMonth * 100 + now.wDay);
}

}  // namespace quellox::e2e
