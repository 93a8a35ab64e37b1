#include "engine/CheckCycle.h"

#include <algorithm>

#include "engine/SystemProcesses.h"
#include "system/ScopeExit.h"

namespace quellox {
namespace {

constexpr int kWaitPasses = 11;
constexpr int kWaitStepMs = 5;
constexpr int kClickHoldMs = 10;
constexpr int kWizardConfirmDelayMs = 500;
const char* const kRecordFailedText = "无法写入拦截记录文件";

CycleResult RecordFailure() {
  CycleResult result;
  result.RecordFailed = true;
  result.Error = kRecordFailedText;
  return result;
}

const char* const kWizardCaption = "Embarcadero RAD Studio 2010 - InstallAware Wizard";
const char* const kChatCaption = "TOM-Skype (TM)";

}  // namespace

CheckCycle::CheckCycle(Desktop& desktop, EventLoop& loop, WindowFacts& facts, WindowSnapshot& snapshot,
                       BlockRecorder& recorder)
    : desktop_(desktop), loop_(loop), facts_(facts), snapshot_(snapshot), recorder_(recorder) {}

CycleResult CheckCycle::CheckPopups(const std::shared_ptr<const std::vector<TRuleInfo>>& rules,
                                    const CheckContext& context) {
  if (running_) {
    CycleResult skipped;
    skipped.Skipped = true;
    return skipped;
  }
  running_ = true;
  const ScopeExit notRunning([this] { running_ = false; });
  // Our own reference: a rule change made from a pump below replaces the caller's
  // pointer, and this cycle must go on walking the rules it started with.
  const std::shared_ptr<const std::vector<TRuleInfo>> ownRules = rules;

  static const ClassNameSet kNoClasses;
  const ClassNameSet* sizeClasses = ownRules ? &matcher_.SizeClasses(ownRules) : &kNoClasses;
  const ProcessNames names =
      ownRules && matcher_.MatchesByProcess(ownRules) ? ProcessNames::Read : ProcessNames::OnDemand;
  ++runs_;
  const std::vector<TWinCap>* caps = &snapshot_.CapList();
  const std::vector<TWinCls>* classes = &snapshot_.ClsList();
  MatchScope scope = MatchScope::Desktop;
  if (context.EventWindowsOnly) {
    // Only the windows that events brought or renamed: the others were matched by an
    // earlier cycle, which did what it could with them, and the next tick looks again.
    if (!snapshot_.RefreshEventWindows(context.MainWindow, sizeClasses, names)) return {};
    caps = &snapshot_.EventCapList();
    classes = &snapshot_.EventClsList();
    scope = MatchScope::Part;
  } else {
    snapshot_.SnapshotWindows(context.MainWindow, sizeClasses, names);
  }
  // A cycle over the windows that events named goes round again while it gets rid of one:
  // pop-ups of one rule shown together all go now, not one of them per tick.
  bool again = ownRules != nullptr;
  while (again) {
    again = false;
    // Nothing below rebuilds the snapshot, so every rule's match can be found up front.
    const std::vector<MatchResult> matches = matcher_.MatchRules(ownRules, *caps, *classes, scope);
    for (std::size_t i = 0; i < ownRules->size(); ++i) {
      const TRuleInfo& rule = (*ownRules)[i];
      const MatchResult& match = matches[i];
      if (rule.Caption.empty() || !match.Found) continue;
      const WindowHandle window = match.Handle;
      if (rule.Caption != "*") {
        if (window == 0 || window == context.MainWindow || window == context.EditorWindow) continue;
        if (!rule.ClassName.empty() && facts_.GetWindowClass(window) != rule.ClassName) continue;
        if (!rule.SizeText.empty() && !facts_.SizeMatches(window, rule.SizeText)) continue;
      }
      // A rule naming our own image must not make us end ourselves, nor one naming a
      // process the system needs end that; such a window is left alone.
      if (match.Terminate &&
          (IsSystemProcessName(rule.ProcName) ||
           (context.OwnProcessId != 0 && desktop_.WindowProcessId(window) == context.OwnProcessId))) {
        continue;
      }
      Outcome outcome = Outcome::Unchanged;
      if (window == lastClosedWnd_ && rule.MouseClk) outcome = ClickCloseButton(window, rule.OffsetX, rule.OffsetY);
      // A window the click got rid of is recorded once, and its handle gets nothing more.
      if (outcome == Outcome::Unchanged) outcome = CloseMatchedWindow(window, match.Terminate);
      if (outcome == Outcome::RecordFailed) return RecordFailure();
      if (outcome == Outcome::Blocked) {
        snapshot_.Forget(window);
        again = scope == MatchScope::Part;
      }
      lastClosedWnd_ = window;
    }
  }

  // The two programs handled by name: a cycle over renamed or new windows looks for them
  // only when one of those has their caption.
  const auto named = [caps](const char* caption) {
    return std::any_of(caps->begin(), caps->end(),
                       [caption](const TWinCap& entry) { return entry.Caption == caption; });
  };
  if (scope == MatchScope::Desktop || named(kWizardCaption)) CancelInstallerWizard();
  if (scope == MatchScope::Desktop || named(kChatCaption)) CloseChatBrowser();
  return {};
}

CheckCycle::Outcome CheckCycle::CloseMatchedWindow(WindowHandle window, bool terminate) {
  const std::string caption = facts_.GetWindowCaption(window);
  const std::string processName = snapshot_.ProcessName(window);
  const WindowState before = StateOf(window);
  if (terminate && !IsSystemProcessName(processName)) facts_.KillWindowProcess(window);
  facts_.SendToWindow(window, kWmClose, 0, 0);
  loop_.Sleep(kWaitStepMs);
  loop_.PumpPending();
  loop_.Sleep(kWaitStepMs);
  WaitForChange(window, before);
  return Finish(window, before, caption, processName);
}

CheckCycle::Outcome CheckCycle::ClickCloseButton(WindowHandle window, int offsetX, int offsetY) {
  const std::string caption = facts_.GetWindowCaption(window);
  const std::string processName = snapshot_.ProcessName(window);
  const WindowState before = StateOf(window);
  if (const std::optional<Rect> rect = desktop_.WindowRect(window)) {
    const std::optional<Point> saved = desktop_.CursorPos();
    desktop_.SetCursorPos(Point{rect->Right - offsetX, rect->Top + offsetY});
    desktop_.MouseLeftDown();
    loop_.Sleep(kClickHoldMs);
    desktop_.MouseLeftUp();
    if (saved) desktop_.SetCursorPos(*saved);
  }
  WaitForChange(window, before);
  return Finish(window, before, caption, processName);
}

CheckCycle::Outcome CheckCycle::Finish(WindowHandle window, const WindowState& before, const std::string& caption,
                                       const std::string& processName) {
  if (!Changed(window, before)) return Outcome::Unchanged;
  return recorder_.RecordBlock(caption, processName) ? Outcome::Blocked : Outcome::RecordFailed;
}

CheckCycle::WindowState CheckCycle::StateOf(WindowHandle window) {
  return {desktop_.IsWindow(window), desktop_.IsVisible(window)};
}

// A window that was already hidden counts only once it is gone; one that was already
// gone was not closed by us.
bool CheckCycle::Changed(WindowHandle window, const WindowState& before) {
  if (!before.Exists) return false;
  if (!desktop_.IsWindow(window)) return true;
  return before.Visible && !desktop_.IsVisible(window);
}

void CheckCycle::WaitForChange(WindowHandle window, const WindowState& before) {
  if (!before.Exists) return;
  for (int pass = 0; pass < kWaitPasses && !Changed(window, before); ++pass) {
    loop_.PumpPending();
    loop_.Sleep(kWaitStepMs);
  }
}

void CheckCycle::CancelInstallerWizard() {
  const WindowHandle wizard = desktop_.FindTopLevelWindow("TPoolTemplate", kWizardCaption);
  if (wizard == 0) return;
  const auto press = [this](WindowHandle button) {
    if (button == 0) return;
    facts_.SendToWindow(button, kWmLButtonDown, 0, 0);
    facts_.SendToWindow(button, kWmLButtonUp, 0, 0);
  };
  press(desktop_.FindChildWindow(wizard, "Cancel"));
  loop_.Sleep(kWizardConfirmDelayMs);
  const WindowHandle confirm = desktop_.FindTopLevelWindow("#32770", kWizardCaption);
  if (confirm != 0) press(desktop_.FindChildWindow(confirm, "&Yes"));
}

void CheckCycle::CloseChatBrowser() {
  const WindowHandle browser = desktop_.FindTopLevelWindow("TBrowserBaseForm", kChatCaption);
  if (browser != 0) desktop_.PostMessage(browser, kWmClose, 0, 0);
}

}  // namespace quellox
