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
  return row >= 0 ? Rules.Number(row) : static_cast<int>(index) + 1;
}

int BlockingEngine::ListedByKey::NumberOf(const std::string& key) const {
  const int at = Rules.FindKey(key);
  return at < 0 ? 0 : Rules.Number(at);
}

bool BlockingEngine::RowMarks::Off(const TRuleInfo& rule) const { return Choices.Get().IsOff(rule); }

std::uint32_t BlockingEngine::RowMarks::Blocks(const TRuleInfo& rule) const { return Log.BlocksBy(RuleKey(rule)); }

BlockingEngine::BlockingEngine(Platform& platform, MainView& view, const RuleList& rules, const UserChoices& choices)
    : Facts(platform.desktop),
      Snapshot(platform.desktop, Facts),
      Log(platform.files, platform.locale, platform.loop, view),
      Cycle(platform.desktop, platform.loop, Facts, Snapshot, recorder_),
      platform_(platform),
      view_(view),
      choices_(choices),
      recorder_(Log, rules, view),
      marks_(Log, choices),
      listed_(rules) {
  Log.SetListedRules(&listed_);
}

void BlockingEngine::SetOn(bool on) {
  on_ = on;
  // A window our close request was sent to may still go: the ticks watch it while blocking
  // is off, until it goes or its time is up, so the block is neither lost nor recorded late.
  view_.EnableCheckTimer(on || Cycle.Watching());
}

void BlockingEngine::Stop() {
  on_ = false;
  view_.EnableCheckTimer(false);
  view_.WatchWindowEvents(false);
  Apply(scheduler_.Stop());
}

bool BlockingEngine::WindowEvent(WindowHandle window) {
  if (!on_) return false;
  Snapshot.NoteEventWindow(window);
  return Apply(scheduler_.EventSeen(platform_.loop.TickMs()));
}

bool BlockingEngine::WindowMoved(WindowHandle window) {
  if (!on_ || !Snapshot.ListsSizeOf(window)) return false;
  return WindowEvent(window);
}

bool BlockingEngine::EarlyTimerFired() { return Apply(scheduler_.TimerFired(platform_.loop.TickMs(), on_)); }

BlockingEngine::Outcome BlockingEngine::RunCycle(const std::shared_ptr<const std::vector<TRuleInfo>>& rules,
                                                 WindowHandle editorWindow, bool byEvent) {
  Outcome outcome;
  if (!on_) {
    outcome.Result = Cycle.WatchLateCloses();
    if (!Cycle.Watching()) view_.EnableCheckTimer(false);
    return outcome;
  }
  if (ownProcessId_ == 0) ownProcessId_ = platform_.desktop.WindowProcessId(view_.Handle());
  const CheckContext context{view_.Handle(), editorWindow, ownProcessId_, byEvent, choices_.Current()};
  scheduler_.CycleStarting();
  try {
    outcome.Result = Cycle.CheckPopups(rules, context);
  } catch (...) {
    // A cycle that throws still ends for the scheduler, or no event would start one again.
    scheduler_.CycleEnded(platform_.loop.TickMs(), on_);
    throw;
  }
  outcome.RunAgainNow = Apply(scheduler_.CycleEnded(platform_.loop.TickMs(), on_));
  return outcome;
}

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
