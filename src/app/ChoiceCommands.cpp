// The commands that keep the user in control of what gets closed: a rule switched off and
// on again from the rule list, and a wrong block undone from its record on the block list
// (its program trusted, its rule switched off, its rule shown).
#include <algorithm>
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

void TFrmQuellox::TrustProgramsOfSelectedRecords() { ChooseForSelectedRecords(RecordChoice::TrustProgram); }

void TFrmQuellox::SwitchOffRulesOfSelectedRecords() { ChooseForSelectedRecords(RecordChoice::SwitchOffRule); }

void TFrmQuellox::ChooseForSelectedRecords(RecordChoice choice) {
  RunCommand([this, choice, rows = view_.SelectedRows(MainList::lvBlockList)] {
    const bool trust = choice == RecordChoice::TrustProgram;
    // The programs to trust, or the keys of the rules to switch off.
    std::vector<std::string> names;
    for (const int row : rows) {
      if (trust) {
        std::string program = engine_->Log.ProcessOfRow(row);
        if (IsProgramName(program)) names.push_back(std::move(program));
      } else if (const BlockRule* by = engine_->Log.RuleOfRow(row)) {
        names.push_back(by->Key);
      }
    }
    // One box for the lot: the rows that name one are taken all the same.
    if (names.empty()) {
      platform_.dialogs.Message(DialogOwner::Main, trust ? kMsgNoProgram : kMsgNoRule);
      return;
    }
    // A rule is kept by its key even when it is not listed now: a database update may bring it back.
    ChangeChoices([&](ProgramChoices& choices) {
      for (const std::string& name : names) {
        if (trust) {
          choices.AddTrusted(name);
        } else {
          choices.RulesOff.insert(name);
        }
      }
    });
    if (trust) return;
    const RuleList& rules = store_.Rules();
    for (int i = 0; i < rules.Count(); ++i) {
      if (std::find(names.begin(), names.end(), RuleKey(rules.At(i))) != names.end()) store_.RowChanged(i);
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
