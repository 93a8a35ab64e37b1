#include "app/RuleStore.h"

#include "rules/RuleFile.h"

namespace quellox {

RuleStore::RuleStore(FileSystem& files, MainView& view) : files_(files), view_(view) {
  view_.SetRowSource(MainList::lvData, &rows_);
}

RuleStore::~RuleStore() { view_.SetRowSource(MainList::lvData, nullptr); }

RuleStore::LoadOutcome RuleStore::Load(const std::string& fileName, bool isPublic, std::string* firstLine) {
  RuleFileReadResult file = ReadRuleFile(files_, fileName, isPublic);
  // An empty file of the user's means no rules of their own; an empty database is damaged.
  if (isPublic && file.Status == RuleFileStatus::Empty) file.Status = RuleFileStatus::Unreadable;
  if (!isPublic) {
    // Written over only when nothing in it can be lost: it was read whole, or there was none.
    privateReadable_ = file.Status == RuleFileStatus::Ok || file.Status == RuleFileStatus::Missing ||
                       file.Status == RuleFileStatus::Empty;
  }
  if (file.Status == RuleFileStatus::Missing || file.Status == RuleFileStatus::Empty) return LoadOutcome::Missing;
  if (file.Status == RuleFileStatus::NotOpened) return LoadOutcome::NotOpened;
  if (firstLine && file.Status != RuleFileStatus::Unreadable) *firstLine = file.FirstLine;
  rules_.Append(file.Rules);
  view_.SetRowCount(MainList::lvData, rules_.Count());
  switch (file.Status) {
    case RuleFileStatus::Ok:
      return LoadOutcome::Loaded;
    case RuleFileStatus::Unreadable:
      return LoadOutcome::Unreadable;
    default:
      return LoadOutcome::Malformed;
  }
}

void RuleStore::Apply(const EditedRule& edited) {
  if (closed_) return;
  if (edited.Index < 0) {
    TRuleInfo rule = edited.Rule;
    rule.IsPublic = false;
    rules_.Add(rule);
    view_.SetRowCount(MainList::lvData, rules_.Count());
  } else {
    if (!rules_.IsValidIndex(edited.Index)) return;
    rules_.Update(edited.Index, edited.Rule);
    view_.RowChanged(MainList::lvData, edited.Index);
  }
  unsaved_ = true;
}

void RuleStore::Delete(int index) {
  if (closed_ || !rules_.IsValidIndex(index)) return;
  rules_.Delete(index);
  view_.RowDeleted(MainList::lvData, index);
  unsaved_ = true;
}

bool RuleStore::Write(int todayStamp) {
  // A file that this run did not read whole may hold rules that memory does not: the
  // user's rules must not vanish and then be replaced by the next save. Once closed,
  // memory holds no rules at all.
  if (!CanWrite()) return false;
  const std::shared_ptr<const RuleList::Rules> rules = rules_.Snapshot();
  // Cleared before writing: a change made while the file is written stays pending.
  unsaved_ = false;
  if (SavePrivateRuleFile(files_, kPrivateDataFile, todayStamp, *rules)) return true;
  unsaved_ = true;
  return false;
}

void RuleStore::Close() {
  closed_ = true;
  rules_.Clear();
  view_.SetRowCount(MainList::lvData, 0);
}

}  // namespace quellox
