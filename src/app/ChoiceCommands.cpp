// The commands that keep the user in control of what gets closed: a rule switched off and
// on again from the rule list, and a wrong block undone from its record on the block list
// (its program trusted, its rule switched off, its rule shown).
#include <functional>
#include <vector>

#include "app/BlockingEngine.h"
#include "app/TFrmQuellox.h"
#include "engine/RulePolicy.h"
#include "rules/RuleKey.h"
#include "system/TRegSoftInfo.h"

namespace quellox {

namespace {
constexpr const char* kMsgNoProgram = "无法识别该窗口所属的程序。";
constexpr const char* kMsgNoRule = "这条记录没有保存拦截它的规则。";
constexpr const char* kMsgRuleGone = "拦截这条记录的规则已不在规则列表中。";
}  // namespace

void TFrmQuellox::ToggleRuleOff(int row) {
  RunCommand([this, row] {
    const RuleList& rules = store_.Rules();
    if (!rules.IsValidIndex(row)) return;
    const TRuleInfo rule = rules.At(row);
    const bool off = !choices_->IsOff(rule);
    ChangeChoices([&](ProgramChoices& choices) { choices.SetRuleOff(rule, off); });
    // A rule listed twice is one rule to the user's choices.
    for (int i = 0; i < rules.Count(); ++i) {
      if (rules.At(i) == rule) store_.RowChanged(i);
    }
  });
}

void TFrmQuellox::btnRuleOnOffClick() { ToggleRuleOff(view_.SelectedRuleRow()); }

void TFrmQuellox::TrustProgramOfRecord(int row) { TrustProgramsOfRecords({row}); }

void TFrmQuellox::TrustProgramsOfSelectedRecords() {
  TrustProgramsOfRecords(view_.SelectedRows(MainList::lvBlockList));
}

void TFrmQuellox::TrustProgramsOfRecords(const std::vector<int>& rows) {
  RunCommand([this, rows] {
    std::vector<std::string> programs;
    for (const int row : rows) {
      std::string program = engine_->Log.ProcessOfRow(row);
      if (IsProgramName(program)) programs.push_back(std::move(program));
    }
    // One box for the lot: the rows that name a program are trusted all the same.
    if (programs.empty()) {
      platform_.dialogs.Message(DialogOwner::Main, kMsgNoProgram);
      return;
    }
    ChangeChoices([&](ProgramChoices& choices) {
      for (const std::string& program : programs) choices.AddTrusted(program);
    });
  });
}

void TFrmQuellox::SwitchOffRuleOfRecord(int row) { SwitchOffRulesOfRecords({row}); }

void TFrmQuellox::SwitchOffRulesOfSelectedRecords() {
  SwitchOffRulesOfRecords(view_.SelectedRows(MainList::lvBlockList));
}

void TFrmQuellox::SwitchOffRulesOfRecords(const std::vector<int>& rows) {
  RunCommand([this, rows] {
    std::set<std::string> keys;
    for (const int row : rows) {
      if (const BlockRule* by = engine_->Log.RuleOfRow(row)) keys.insert(by->Key);
    }
    if (keys.empty()) {
      platform_.dialogs.Message(DialogOwner::Main, kMsgNoRule);
      return;
    }
    // Kept by its key even when the rule is not listed now: a database update may bring it back.
    ChangeChoices([&](ProgramChoices& choices) { choices.RulesOff.insert(keys.begin(), keys.end()); });
    const RuleList& rules = store_.Rules();
    for (int i = 0; i < rules.Count(); ++i) {
      if (keys.count(RuleKey(rules.At(i)))) store_.RowChanged(i);
    }
  });
}

int TFrmQuellox::RuleRowOfRecord(int row) const {
  const BlockRule* by = engine_->Log.RuleOfRow(row);
  if (!by) return -1;
  const RuleList& rules = store_.Rules();
  for (int i = 0; i < rules.Count(); ++i) {
    if (RuleKey(rules.At(i)) == by->Key) return i;
  }
  return -1;
}

void TFrmQuellox::ShowRuleOfSelectedRecord() {
  RunCommand([this] {
    const std::vector<int> rows = view_.SelectedRows(MainList::lvBlockList);
    if (rows.empty()) return;
    const int rule = RuleRowOfRecord(rows.front());
    if (rule < 0) {
      platform_.dialogs.Message(DialogOwner::Main, engine_->Log.RuleOfRow(rows.front()) ? kMsgRuleGone : kMsgNoRule);
      return;
    }
    view_.SelectPage(MainPage::tsMain);
    view_.SelectRow(MainList::lvData, rule);
  });
}

bool TFrmQuellox::SelectedRecordsHaveProgramToTrust() const {
  for (const int row : view_.SelectedRows(MainList::lvBlockList)) {
    const std::string program = engine_->Log.ProcessOfRow(row);
    if (IsProgramName(program) && !choices_->IsTrusted(program)) return true;
  }
  return false;
}

bool TFrmQuellox::SelectedRecordsHaveRuleToSwitchOff() const {
  for (const int row : view_.SelectedRows(MainList::lvBlockList)) {
    const BlockRule* by = engine_->Log.RuleOfRow(row);
    if (by && !choices_->RulesOff.count(by->Key)) return true;
  }
  return false;
}

bool TFrmQuellox::SelectedRecordsRuleIsListed() const {
  const std::vector<int> rows = view_.SelectedRows(MainList::lvBlockList);
  return !rows.empty() && RuleRowOfRecord(rows.front()) >= 0;
}

bool TFrmQuellox::SelectedRuleOff() const {
  const int row = view_.SelectedRuleRow();
  return store_.Rules().IsValidIndex(row) && choices_->IsOff(store_.Rules().At(row));
}

void TFrmQuellox::ChangeChoices(const std::function<void(ProgramChoices&)>& change) {
  auto next = std::make_shared<ProgramChoices>(*choices_);
  change(*next);
  choices_ = std::move(next);
  if (settings_) SaveProgramChoices(*settings_, *choices_);
  ShowPrograms();
}

}  // namespace quellox
