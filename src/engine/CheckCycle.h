// One check cycle: find each rule's window and get rid of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/BlockRecorder.h"
#include "engine/RuleMatcher.h"
#include "engine/Snapshot.h"
#include "engine/WindowFacts.h"
#include "ports/Desktop.h"
#include "ports/EventLoop.h"
#include "rules/TRuleInfo.h"

namespace quellox {

struct CheckContext {
  WindowHandle MainWindow = 0;
  WindowHandle EditorWindow = 0;
  ProcessId OwnProcessId = 0;
  // Window events started this cycle: it looks again only at the windows they named and
  // takes the rest as the last full look saw them (WindowSnapshot::RefreshEventWindows).
  bool EventWindowsOnly = false;
};

struct CycleResult {
  bool RecordFailed = false;
  std::string Error;     // for the user, when RecordFailed
  bool Skipped = false;  // another cycle was still running
};

class CheckCycle {
 public:
  CheckCycle(Desktop& desktop, EventLoop& loop, WindowFacts& facts, WindowSnapshot& snapshot, BlockRecorder& recorder);

  // A call made from a pump inside a running cycle returns at once with Skipped.
  CycleResult CheckPopups(const std::shared_ptr<const std::vector<TRuleInfo>>& rules, const CheckContext& context);
  WindowHandle LastClosedWnd() const { return lastClosedWnd_; }
  bool Running() const { return running_; }
  // Cycles that ran (not the skipped ones), for counting them from outside.
  std::uint64_t Runs() const { return runs_; }

 private:
  enum class Outcome { Unchanged, Blocked, RecordFailed };
  struct WindowState {
    bool Exists = false;
    bool Visible = false;
  };

  Outcome CloseMatchedWindow(WindowHandle window, bool terminate);
  Outcome ClickCloseButton(WindowHandle window, int offsetX, int offsetY);
  // Records the window when the action made it go or hid it.
  Outcome Finish(WindowHandle window, const WindowState& before, const std::string& caption,
                 const std::string& processName);
  WindowState StateOf(WindowHandle window);
  bool Changed(WindowHandle window, const WindowState& before);
  void WaitForChange(WindowHandle window, const WindowState& before);
  void CancelInstallerWizard();
  void CloseChatBrowser();

  Desktop& desktop_;
  EventLoop& loop_;
  WindowFacts& facts_;
  WindowSnapshot& snapshot_;
  BlockRecorder& recorder_;
  RuleMatcher matcher_;
  WindowHandle lastClosedWnd_ = 0;
  bool running_ = false;
  std::uint64_t runs_ = 0;
};

}  // namespace quellox
