// The rule editor's handlers report through the main window's error report: one box at a
// time, whatever the editor's timers do while it is open, and a log line for every error.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/adapters/WindowsApi.h"
#include "platform/win32/app/Win32EditorDialog.h"
#include "ports/Dialogs.h"
#include "system/DiagnosticLog.h"
#include "system/ErrorReport.h"

namespace quellox {
namespace {

void PumpFor(DWORD milliseconds) {
  const ULONGLONG end = ::GetTickCount64() + milliseconds;
  while (::GetTickCount64() < end) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(10);
  }
}

// An error box as the user meets it: it stays up a while, and the program's timers go on
// ticking in its message loop meanwhile.
class BoxDialogs final : public Dialogs {
 public:
  void Message(DialogOwner, const std::string&) override {}
  bool Confirm(DialogOwner, const std::string&, const std::string&) override { return false; }
  void Error(const std::string& text) override {
    Boxes.push_back(text);
    ++open_;
    MostOpenAtOnce = std::max(MostOpenAtOnce, open_);
    PumpFor(700);
    --open_;
  }

  std::vector<std::string> Boxes;
  int MostOpenAtOnce = 0;

 private:
  int open_ = 0;
};

class FailingPreview final : public EditorViewEvents {
 public:
  void FormShow() override {}
  void chkForceTerminateClick() override {}
  void chkMatchSizeClick() override {}
  void chkMouseClkClick() override {}
  void btnTestClick() override {}
  void btn1Click() override {}
  void btnUploadRuleClick() override {}
  void imgFocusMouseDown() override {}
  void imgFocusMouseUp() override {}
  void tmrFocusTimer() override {}
  void CaptureLost() override {}
  void FieldsChanged() override {}
  void tmrPreviewTimer() override {
    ++Ticks;
    throw std::runtime_error("预览失败");
  }

  int Ticks = 0;
};

TEST(EditorErrors, AFailingTimerOpensOneBoxAtATimeAndLogsEveryError) {
  std::vector<std::string> lines;
  const DiagnosticSinks sinks([&lines](std::string_view line) { lines.emplace_back(line); });
  BoxDialogs dialogs;
  ErrorReport errors(dialogs);
  FailingPreview editor;
  Win32EditorDialog dialog;
  dialog.Create(nullptr, editor, errors);

  dialog.EnablePreviewTimer(true);
  const ULONGLONG deadline = ::GetTickCount64() + 10000;
  while (editor.Ticks < 6 && ::GetTickCount64() < deadline) PumpFor(50);
  dialog.EnablePreviewTimer(false);

  ASSERT_GE(editor.Ticks, 6);
  EXPECT_EQ(dialogs.MostOpenAtOnce, 1);
  // Ticks that came while a box was up were logged, not boxed.
  EXPECT_LT(dialogs.Boxes.size(), static_cast<std::size_t>(editor.Ticks));
  const auto logged = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("TFrmNewItem") != std::string::npos && line.find("预览失败") != std::string::npos;
  });
  EXPECT_EQ(logged, editor.Ticks);
}

}  // namespace
}  // namespace quellox
