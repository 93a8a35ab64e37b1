/*
 * Ties the popup check cycle to its scheduler, the block log and the view's timers. A window event
 * is noted in the snapshot and passed to the scheduler, whose answer either tells the caller to
 * run a cycle now or sets the early timer. RunCycle reports the start and end of each check to the
 * scheduler and may ask for another run at once. Small adapters find a rule's row, number and
 * marks for the log and the list.
 */
#include "app/BlockingEngine.h"

#include "app/UserChoices.h"
#include "engine/RulePolicy.h"
#include "rules/RuleKey.h"

namespace quellox {

bool BlockingEngine::LogRecorder::RecordBlock(const std::string& caption, const std::string& processFileName,
                                              const TRuleInfo& rule, std::size_t index) {
  const BlockRule by{rule.IsPublic, NumberOf(rule, index), RuleKey(rule)};
  if (!Log.RecordBlock(caption, processFileName, &by)) return false;
  // Its 拦截次数 grew.
  if (const int row = RowOf(rule, index); row >= 0) View.RowChanged(MainList::lvData, row);
  return true;
}

// The index comes from the rules the cycle ran with, and the list may differ by now. The row at
// that index counts only if it holds an equal rule; otherwise the list is searched, and -1 means
// the rule is gone.
int BlockingEngine::LogRecorder::RowOf(const TRuleInfo& rule, std::size_t index) const {
  const int at = static_cast<int>(index);
  if (Rules.IsValidIndex(at) && Rules.At(at) == rule) return at;
  for (int i = 0; i < Rules.Count(); ++i) {
    if (Rules.At(i) == rule) return i;
  }
  return -1;
}

int BlockingEngine::LogRecorder::NumberOf(const TRuleInfo& rule, std::size_t index) const {
  const int row = RowOf(rule, index);
  // A rule no longer listed keeps its place in the checked rules, counted from one: index 4 gives
  // 5.
  return row >= 0 ? Rules.Number(row) : static_cast<int>(index) + 1;
}

int BlockingEngine::ListedByKey::NumberOf(const std::string& key) const {
  const int at = Rules.FindKey(key);
  return at < 0 ? 0 : Rules.Number(at);
}

bool BlockingEngine::RowMarks::Off(const TRuleInfo& rule) const { return Choices.Get().IsOff(rule); }

std::uint32_t BlockingEngine::RowMarks::Blocks(const TRuleInfo& rule) const { return Log.BlocksBy(RuleKey(rule)); }

BlockingEngine::BlockingEngine(Platform& platform, MainView& view, const RuleList& rules, const UserChoices& choices)
    : facts_(platform.desktop),
      snapshot_(platform.desktop, facts_),
      log_(platform.files, platform.locale, platform.loop, view),
      cycle_(platform.desktop, platform.loop, facts_, snapshot_, recorder_),
      platform_(platform),
      view_(view),
      choices_(choices),
      recorder_(log_, rules, view),
      marks_(log_, choices),
      listed_(rules) {
  log_.SetListedRules(&listed_);
}

void BlockingEngine::SetOn(bool on) {
  on_ = on;
  // A window our close request was sent to may still go: the ticks watch it while blocking
  // is off, until it goes or its time is up, so the block is neither lost nor recorded late.
  view_.EnableCheckTimer(on || cycle_.Watching());
}

// Unlike SetOn(false), this ends the check timer even while a close is still being watched.
void BlockingEngine::Stop() {
  on_ = false;
  view_.EnableCheckTimer(false);
  view_.WatchWindowEvents(false);
  Apply(scheduler_.Stop());
}

bool BlockingEngine::WindowEvent(WindowHandle window) {
  if (!on_) return false;
  snapshot_.NoteEventWindow(window);
  return Apply(scheduler_.EventSeen(platform_.loop.TickMs()));
}

// Moves of windows whose size the snapshot does not list are dropped, so they start no cycle.
bool BlockingEngine::WindowMoved(WindowHandle window) {
  if (!on_ || !snapshot_.ListsSizeOf(window)) return false;
  return WindowEvent(window);
}

bool BlockingEngine::EarlyTimerFired() { return Apply(scheduler_.TimerFired(platform_.loop.TickMs(), on_)); }

BlockingEngine::Outcome BlockingEngine::RunCycle(const std::shared_ptr<const std::vector<TRuleInfo>>& rules,
                                                 WindowHandle editorWindow, bool byEvent) {
  Outcome outcome;
  // While off, a tick only follows closes already requested, and the timer ends with the last of
  // them.
  if (!on_) {
    outcome.Result = cycle_.WatchLateCloses();
    if (!cycle_.Watching()) view_.EnableCheckTimer(false);
    return outcome;
  }
  if (ownProcessId_ == 0) ownProcessId_ = platform_.desktop.WindowProcessId(view_.Handle());
  const CheckContext context{view_.Handle(), editorWindow, ownProcessId_, byEvent, choices_.Current()};
  scheduler_.CycleStarting();
  try {
    outcome.Result = cycle_.CheckPopups(rules, context);
  } catch (...) {
    // A cycle that throws still ends for the scheduler, or no event would start one again.
    scheduler_.CycleEnded(platform_.loop.TickMs(), on_);
    throw;
  }
  outcome.RunAgainNow = Apply(scheduler_.CycleEnded(platform_.loop.TickMs(), on_));
  return outcome;
}

// True means the caller must run a cycle now; the other actions are finished here on the early
// timer.
bool BlockingEngine::Apply(CycleAction action) {
  switch (action.What) {
    case CycleAction::Kind::RunNow:
      return true;
    case CycleAction::Kind::Arm:
      view_.StartEarlyCheckTimer(action.DelayMs);
      break;
    case CycleAction::Kind::Disarm:
      view_.StopEarlyCheckTimer();
      break;
    case CycleAction::Kind::None:
      break;
  }
  return false;
}

}  // namespace quellox
