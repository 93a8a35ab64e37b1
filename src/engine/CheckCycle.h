// One check cycle: find each rule's window and get rid of it.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/BlockRecorder.h"
#include "engine/FailedActions.h"
#include "engine/RuleMatcher.h"
#include "engine/RulePolicy.h"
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
  // The user's protected and trusted programs and the rules they switched off; none: every
  // rule acts on every window, as before the user could choose.
  std::shared_ptr<const ProgramChoices> Choices;
};

struct CycleResult {
  bool RecordFailed = false;
  std::string Error;     // for the user, when RecordFailed
  bool Skipped = false;  // another cycle was still running
  // For the tray: a program whose windows we cannot close, and why; once per program a run.
  std::vector<std::string> Notices;
  // Windows a matching rule left alone this cycle, and why; each window once.
  std::vector<std::pair<WindowHandle, LeftAlone>> LeftAloneWindows;
};

class CheckCycle {
 public:
  CheckCycle(Desktop& desktop, EventLoop& loop, WindowFacts& facts, WindowSnapshot& snapshot, BlockRecorder& recorder);

  // A call made from a pump inside a running cycle returns at once with Skipped.
  CycleResult CheckPopups(const std::shared_ptr<const std::vector<TRuleInfo>>& rules, const CheckContext& context);
  // Only the watch over windows a close request was sent to: records those that went.
  // For the check timer while blocking is off and a window is still watched.
  CycleResult WatchLateCloses();
  // A window a close request was sent to is still watched (for five seconds at most).
  bool Watching() const { return !closing_.empty(); }
  WindowHandle LastClosedWnd() const { return lastClosedWnd_; }
  bool Running() const { return running_; }
  // Cycles that ran (not the skipped ones), for counting them from outside.
  std::uint64_t Runs() const { return runs_; }

 private:
  enum class Outcome { Unchanged, Blocked, RecordFailed, HeldBack };
  struct WindowState {
    bool Exists = false;
    bool Visible = false;
  };
  // The window as it was before this cycle acted on it.
  struct Target {
    WindowHandle Window = 0;
    std::string Caption;
    std::string ProcessName;
    WindowState Before;
  };

  // The rule's actions on one window, unless an earlier failure holds them back.
  Outcome Act(WindowHandle window, const TRuleInfo& rule, bool terminate, CycleResult& result);
  // result: the worst answer the system gave (a refusal, a time-out).
  Outcome CloseMatchedWindow(const Target& target, bool terminate, ActionResult& result);
  // clicked: the pointer went there and pressed; not when the spot was covered or the
  // user held a button.
  Outcome ClickCloseButton(const Target& target, int offsetX, int offsetY, bool& clicked);
  // Records the window when the action made it go or hid it.
  Outcome Finish(const Target& target);
  // A window whose program was too busy to answer the close request goes when it gets to
  // it, after the cycle, and one whose program answered may take a while to go: still ours
  // to record, so the next cycles look whether it went, for five seconds and no longer.
  struct Closing {
    Target Window;
    TRuleInfo Rule;
    std::size_t Index = 0;
    std::int64_t UntilMs = 0;
  };
  void AwaitClosing(const Target& target, const TRuleInfo& rule, std::size_t index);
  // Records the windows that went since; false when the log could not be written.
  bool RecordLateCloses();
  WindowState StateOf(WindowHandle window);
  bool Changed(WindowHandle window, const WindowState& before);
  // Pumps until the window changes or the deadline on the tick clock passes, however long
  // the system's sleeps last.
  void WaitForChange(WindowHandle window, const WindowState& before, std::int64_t deadlineMs);
  void Notice(const Target& target, ActionResult why, CycleResult& result);
  // Whether the rule passes over the window to the next it names: ours, left alone by the
  // user's choices, or held back after a failure.
  bool PassesOver(WindowHandle window, RuleReach reach, const CheckContext& context, CycleResult& result);
  // Why the rule, reaching only so far, leaves the window alone; noted in result.
  LeftAlone LeftAloneBy(WindowHandle window, RuleReach reach, CycleResult& result);
  // Per rule of the walked rules: switched off, and how far it reaches; kept while the
  // rules and the choices stay the same.
  void ApplyChoices(const std::shared_ptr<const std::vector<TRuleInfo>>& rules,
                    const std::shared_ptr<const ProgramChoices>& choices);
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
  FailedActions failed_;
  std::set<std::string> noticed_;  // programs the user was told about this run
  std::shared_ptr<const std::vector<TRuleInfo>> choicesRules_;
  std::shared_ptr<const ProgramChoices> choices_;
  std::vector<bool> ruleOff_;
  std::vector<RuleReach> ruleReach_;
  std::vector<Closing> closing_;
  // The rule whose action runs, for the record it makes.
  const TRuleInfo* actingRule_ = nullptr;
  std::size_t actingIndex_ = 0;
};

}  // namespace quellox
