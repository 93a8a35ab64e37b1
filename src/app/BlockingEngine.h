// The blocking side of the program: what it knows of the desktop's windows, the check
// cycle, the block log it records into, and when cycles run. Whether blocking is on lives
// here, not in the view's timer; the app turns it on and off and decides what a cycle's
// result means for the user.
#pragma once

#include <cstdint>
#include <memory>

#include "app/CycleScheduler.h"
#include "app/RuleList.h"
#include "blocklog/BlockLog.h"
#include "engine/CheckCycle.h"
#include "engine/Snapshot.h"
#include "engine/WindowFacts.h"
#include "ports/MainView.h"
#include "ports/Platform.h"

namespace quellox {

class UserChoices;

class BlockingEngine {
 public:
  // rules: the rows a record's rule number is read from; choices: the user's choices as
  // the app holds them now (a cycle keeps the ones it started with).
  BlockingEngine(Platform& platform, MainView& view, const RuleList& rules, const UserChoices& choices);
  BlockingEngine(const BlockingEngine&) = delete;
  BlockingEngine& operator=(const BlockingEngine&) = delete;

  // The check timer runs while blocking is on, and after it went off while a window that
  // a close request was sent to is still watched.
  bool On() const { return on_; }
  void SetOn(bool on);
  // For good: blocking off, no window events, nothing waiting for an early cycle.
  void Stop();

  // A window was created, shown or renamed; true when a cycle should run now.
  bool WindowEvent(WindowHandle window);
  // A window moved or was resized; only one that a size rule's class lists is looked at
  // again (its size may now fit the rule). True when a cycle should run now.
  bool WindowMoved(WindowHandle window);
  // The early-check timer fired; true when a cycle should run now.
  bool EarlyTimerFired();

  struct Outcome {
    CycleResult Result;
    bool RunAgainNow = false;  // events came meanwhile and the budget has a cycle for them
  };
  // One check cycle over rules; the caller has made sure none is running. With blocking
  // off, only the watch over windows that a close request was sent to.
  Outcome RunCycle(const std::shared_ptr<const std::vector<TRuleInfo>>& rules, WindowHandle editorWindow, bool byEvent);

  // The state and count columns of the rule list.
  const RuleMarks& Marks() const { return marks_; }
  // What the editor's picker and preview ask about windows.
  WindowFacts& Facts() { return facts_; }
  // The block log and its list.
  BlockLog& Log() { return log_; }
  const BlockLog& Log() const { return log_; }
  const CheckCycle& Cycle() const { return cycle_; }

 private:
  // The check cycle records its blocks in the block log, with the rule that made each.
  struct LogRecorder final : BlockRecorder {
    LogRecorder(BlockLog& log, const RuleList& rules, MainView& view) : Log(log), Rules(rules), View(view) {}
    bool RecordBlock(const std::string& caption, const std::string& processFileName, const TRuleInfo& rule,
                     std::size_t index) override;
    // The number the list shows: a command in the middle of the cycle may have moved the rule.
    int NumberOf(const TRuleInfo& rule, std::size_t index) const;
    // The row of the rule as the list shows it now; -1 when a command took it away meanwhile.
    int RowOf(const TRuleInfo& rule, std::size_t index) const;
    BlockLog& Log;
    const RuleList& Rules;
    MainView& View;
  };
  struct RowMarks final : RuleMarks {
    RowMarks(BlockLog& log, const UserChoices& choices) : Log(log), Choices(choices) {}
    bool Off(const TRuleInfo& rule) const override;
    std::uint32_t Blocks(const TRuleInfo& rule) const override;
    BlockLog& Log;
    const UserChoices& Choices;
  };

  // The block list names each record's rule as the rule list shows it now.
  struct ListedByKey final : ListedRules {
    explicit ListedByKey(const RuleList& rules) : Rules(rules) {}
    int NumberOf(const std::string& key) const override;
    const RuleList& Rules;
  };

  // Does what the scheduler asked with the early-check timer; true for a cycle now.
  bool Apply(CycleAction action);

  WindowFacts facts_;
  WindowSnapshot snapshot_;
  BlockLog log_;
  CheckCycle cycle_;
  Platform& platform_;
  MainView& view_;
  const UserChoices& choices_;
  LogRecorder recorder_;
  RowMarks marks_;
  ListedByKey listed_;
  CycleScheduler scheduler_;
  bool on_ = false;
  // Our window's process does not change: asked once, not on every cycle.
  ProcessId ownProcessId_ = 0;
};

}  // namespace quellox
