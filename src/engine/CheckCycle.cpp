#include "engine/CheckCycle.h"

#include <algorithm>

#include "engine/SystemProcesses.h"
#include "system/ScopeExit.h"

namespace quellox {
namespace {

// How long a close request or a click is given to show its effect, counted on the clock:
// on Windows a Sleep(5) lasts a whole timer tick (15.6 ms), so counting sleeps would wait
// three times as long for every window that does not close.
constexpr int kCloseWaitMs = 60;
constexpr int kClickWaitMs = 65;
constexpr int kWaitStepMs = 5;
constexpr int kClickHoldMs = 10;
constexpr int kWizardConfirmDelayMs = 500;
// How long after a close request that timed out a window that goes still counts as closed
// by it: a program busy for a few seconds, as on a loaded machine.
constexpr int kLateCloseMs = 5000;
const char* const kRecordFailedText = "无法写入拦截记录文件";

CycleResult RecordFailure(CycleResult result) {
  result.RecordFailed = true;
  result.Error = kRecordFailedText;
  return result;
}

// A refusal or a time-out says more than a plain failure, and a refusal more than a time-out.
ActionResult Worse(ActionResult a, ActionResult b) {
  const auto rank = [](ActionResult r) {
    switch (r) {
      case ActionResult::Denied:
        return 3;
      case ActionResult::TimedOut:
        return 2;
      case ActionResult::Failed:
        return 1;
      case ActionResult::Done:
        return 0;
    }
    return 0;
  };
  return rank(a) >= rank(b) ? a : b;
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
  CycleResult result;
  // The full look of a tick watches the windows that may still go; a cycle over the windows
  // that events named costs no more than their captions.
  if (!context.EventWindowsOnly && !closing_.empty() && !RecordLateCloses()) {
    return RecordFailure(std::move(result));
  }
  if (!failed_.Empty()) failed_.ForgetIf([this](WindowHandle window) { return !desktop_.IsWindow(window); });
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
  const std::shared_ptr<const ProgramChoices> choices = context.Choices;
  if (ownRules) ApplyChoices(ownRules, choices);
  while (again) {
    again = false;
    // Nothing below rebuilds the snapshot, so every rule's match can be found up front.
    const std::vector<MatchResult> matches = matcher_.MatchRules(ownRules, *caps, *classes, scope);
    for (std::size_t i = 0; i < ownRules->size(); ++i) {
      const TRuleInfo& rule = (*ownRules)[i];
      MatchResult match = matches[i];
      if (rule.Caption.empty() || !match.Found) continue;
      if (choices && ruleOff_[i]) continue;
      const RuleReach reach = choices ? ruleReach_[i] : RuleReach::AnyWindow;
      // The first window the rule names may be one it must pass over: one of ours, a
      // protected program's document above an advertisement of the same caption, or a
      // window that refused us a moment ago. The rule goes on to the next window it names.
      const auto passOver = [&](WindowHandle candidate) { return PassesOver(candidate, reach, context, result); };
      if (passOver(match.Handle)) {
        match = ReferenceMatchRule(rule, *caps, *classes, passOver);
        if (!match.Found) continue;
      }
      const WindowHandle window = match.Handle;
      if (window == 0) continue;
      if (rule.Caption != "*" && !WindowFitsRule(facts_, rule, window)) continue;
      // Nor may a rule naming a process the system needs end that; such a window is left alone.
      if (match.Terminate && IsSystemProcessName(rule.ProcName)) continue;
      actingRule_ = &rule;
      actingIndex_ = i;
      const Outcome outcome = Act(window, rule, match.Terminate, result);
      if (outcome == Outcome::RecordFailed) return RecordFailure(std::move(result));
      if (outcome == Outcome::Blocked) {
        snapshot_.Forget(window);
        again = scope == MatchScope::Part;
      }
      if (outcome != Outcome::HeldBack) lastClosedWnd_ = window;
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
  return result;
}

void CheckCycle::ApplyChoices(const std::shared_ptr<const std::vector<TRuleInfo>>& rules,
                              const std::shared_ptr<const ProgramChoices>& choices) {
  if (!choices || (rules == choicesRules_ && choices == choices_)) return;
  choicesRules_ = rules;
  choices_ = choices;
  ruleOff_.assign(rules->size(), false);
  ruleReach_.assign(rules->size(), RuleReach::AnyWindow);
  for (std::size_t i = 0; i < rules->size(); ++i) {
    ruleOff_[i] = choices->IsOff((*rules)[i]);
    ruleReach_[i] = ReachOf((*rules)[i]);
  }
}

bool CheckCycle::PassesOver(WindowHandle window, RuleReach reach, const CheckContext& context, CycleResult& result) {
  // Our own windows, message boxes included (captioned "Quellox" like any program's might
  // be): a rule closing one would end the loop that waits on it.
  if (window == context.MainWindow || window == context.EditorWindow ||
      (context.OwnProcessId != 0 && snapshot_.ProcessIdOf(window) == context.OwnProcessId)) {
    return true;
  }
  if (reach != RuleReach::AnyWindow && LeftAloneBy(window, reach, result) != LeftAlone::No) return true;
  return !failed_.Empty() &&
         failed_.Check(window, snapshot_.ProcessIdOf(window), loop_.TickMs()) == FailedActions::Allowed::Nothing;
}

LeftAlone CheckCycle::LeftAloneBy(WindowHandle window, RuleReach reach, CycleResult& result) {
  const LeftAlone why = choices_->Check(reach, snapshot_.ProcessName(window),
                                        [&] { return IsMainWindowShape(desktop_.ShapeOf(window)); });
  if (why != LeftAlone::No && std::none_of(result.LeftAloneWindows.begin(), result.LeftAloneWindows.end(),
                                           [window](const auto& entry) { return entry.first == window; })) {
    result.LeftAloneWindows.emplace_back(window, why);
  }
  return why;
}

CheckCycle::Outcome CheckCycle::Act(WindowHandle window, const TRuleInfo& rule, bool terminate, CycleResult& result) {
  const Target target{window, facts_.GetWindowCaption(window), snapshot_.ProcessName(window), StateOf(window)};
  const ProcessId process = snapshot_.ProcessIdOf(window);
  const std::int64_t now = loop_.TickMs();
  const FailedActions::Allowed allowed = failed_.Check(window, process, now);
  if (allowed == FailedActions::Allowed::Nothing) return Outcome::HeldBack;
  // This action's own outcome says what becomes of the window now.
  std::erase_if(closing_, [window](const Closing& entry) { return entry.Window.Window == window; });

  // The click comes on the cycle after a close request to the same window changed nothing.
  Outcome outcome = Outcome::Unchanged;
  bool clicked = false;
  if (allowed == FailedActions::Allowed::Everything && window == lastClosedWnd_ && rule.MouseClk) {
    outcome = ClickCloseButton(target, rule.OffsetX, rule.OffsetY, clicked);
  }
  // A window the click got rid of is recorded once, and its handle gets nothing more.
  ActionResult answer = ActionResult::Done;
  if (outcome == Outcome::Unchanged) outcome = CloseMatchedWindow(target, terminate, answer);
  if (answer == ActionResult::Done) failed_.Answered(process);
  if (outcome != Outcome::Unchanged) {
    failed_.Forget(window);
    return outcome;
  }
  // A request that timed out still waits in the program's queue, and the window goes when
  // the program gets to it; one that was answered may have started a close that takes its
  // time (an animation, a question to save). Either is ours to record if the window goes.
  if (answer == ActionResult::TimedOut || (answer == ActionResult::Done && desktop_.IsWindow(window))) {
    AwaitClosing(target, rule, actingIndex_);
  }
  if (answer == ActionResult::Denied || answer == ActionResult::TimedOut) {
    failed_.Failed(window, process,
                   answer == ActionResult::Denied ? FailedActions::Failure::Denied : FailedActions::Failure::TimedOut,
                   now);
    Notice(target, answer, result);
  } else if (clicked) {
    failed_.Failed(window, process, FailedActions::Failure::Click, now);
  }
  return Outcome::Unchanged;
}

CheckCycle::Outcome CheckCycle::CloseMatchedWindow(const Target& target, bool terminate, ActionResult& result) {
  if (terminate && facts_.MayEndProcessOf(target.Window)) {
    result = Worse(result, facts_.KillWindowProcess(target.Window));
  }
  const ActionResult closed = desktop_.RequestClose(target.Window);
  // From the answer on: a program that took its time to answer closes after it.
  const std::int64_t deadline = loop_.TickMs() + kCloseWaitMs;
  // A terminated process's window is gone before the request: that is no failure.
  if (closed != ActionResult::Failed || desktop_.IsWindow(target.Window)) result = Worse(result, closed);
  if (closed == ActionResult::Done) {
    loop_.Sleep(kWaitStepMs);
    WaitForChange(target.Window, target.Before, deadline);
  } else {
    // Nothing to wait for, but what queued up during a time-out is handled as before.
    loop_.PumpPending();
  }
  return Finish(target);
}

CheckCycle::Outcome CheckCycle::ClickCloseButton(const Target& target, int offsetX, int offsetY, bool& clicked) {
  const std::optional<Rect> rect = desktop_.WindowRect(target.Window);
  // Never into the user's own press, and only where the click reaches the window itself: a
  // window that covers the spot would get it instead.
  if (!rect || desktop_.MouseButtonHeld()) return Outcome::Unchanged;
  const Point spot{rect->Right - offsetX, rect->Top + offsetY};
  if (desktop_.RootWindowFromPoint(spot) != target.Window) return Outcome::Unchanged;
  const std::int64_t deadline = loop_.TickMs() + kClickWaitMs;
  const std::optional<Point> saved = desktop_.CursorPos();
  desktop_.MouseLeftDown(spot);
  loop_.Sleep(kClickHoldMs);
  // A release not yet taken would land where the pointer is put back; one the system does
  // not take in time leaves the pointer at the spot rather than click the user's place.
  if (desktop_.MouseLeftUp(spot) && saved) desktop_.SetCursorPos(*saved);
  clicked = true;
  WaitForChange(target.Window, target.Before, deadline);
  return Finish(target);
}

CheckCycle::Outcome CheckCycle::Finish(const Target& target) {
  if (!Changed(target.Window, target.Before)) return Outcome::Unchanged;
  return recorder_.RecordBlock(target.Caption, target.ProcessName, *actingRule_, actingIndex_) ? Outcome::Blocked
                                                                                               : Outcome::RecordFailed;
}

void CheckCycle::Notice(const Target& target, ActionResult why, CycleResult& result) {
  const std::string program = target.ProcessName.empty() ? "「" + target.Caption + "」所属的程序" : target.ProcessName;
  if (!noticed_.insert(program).second) return;
  if (why == ActionResult::Denied) {
    result.Notices.push_back(program + " 以管理员身份运行，权限高于 Quellox，它的窗口无法关闭。");
  } else {
    result.Notices.push_back(program + " 没有响应，它的窗口暂时无法关闭。");
  }
}

void CheckCycle::AwaitClosing(const Target& target, const TRuleInfo& rule, std::size_t index) {
  closing_.push_back({target, rule, index, loop_.TickMs() + kLateCloseMs});
}

CycleResult CheckCycle::WatchLateCloses() {
  CycleResult result;
  if (running_) {
    result.Skipped = true;
    return result;
  }
  running_ = true;
  const ScopeExit notRunning([this] { running_ = false; });
  if (!RecordLateCloses()) return RecordFailure(std::move(result));
  return result;
}

bool CheckCycle::RecordLateCloses() {
  const std::int64_t now = loop_.TickMs();
  // Taken out first: recording writes the log, and a pump there may run another cycle.
  std::vector<Closing> waiting;
  waiting.swap(closing_);
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    const Closing& entry = waiting[i];
    if (Changed(entry.Window.Window, entry.Window.Before)) {
      if (!recorder_.RecordBlock(entry.Window.Caption, entry.Window.ProcessName, entry.Rule, entry.Index)) {
        // What is not recorded yet stays for the next cycle.
        closing_.insert(closing_.end(), waiting.begin() + static_cast<std::ptrdiff_t>(i) + 1, waiting.end());
        return false;
      }
      snapshot_.Forget(entry.Window.Window);
    } else if (now < entry.UntilMs) {
      closing_.push_back(entry);
    }
  }
  return true;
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

void CheckCycle::WaitForChange(WindowHandle window, const WindowState& before, std::int64_t deadlineMs) {
  if (!before.Exists) return;
  for (;;) {
    loop_.PumpPending();
    if (Changed(window, before)) return;
    const std::int64_t left = deadlineMs - loop_.TickMs();
    if (left <= 0) return;
    loop_.Sleep(static_cast<int>(std::min<std::int64_t>(left, kWaitStepMs)));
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
