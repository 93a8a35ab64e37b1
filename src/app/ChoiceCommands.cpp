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
constexpr const char* kMsgSomeRulesGone = "有的记录的拦截规则已不在规则列表中，这些规则没有停用。";
constexpr const char* kMsgChoiceNotSaved = "无法写入注册表! 这项设置只在本次运行中有效。";
}  // namespace

void TFrmQuellox::btnRuleOnOffClick() {
  const RuleList& rules = store_.Rules();
  const int row = view_.SelectedRuleRow();
  if (!rules.IsValidIndex(row)) return;
  const TRuleInfo rule = rules.At(row);
  const bool off = !choices_.Get().IsOff(rule);
  ChangeChoices([&](ProgramChoices& choices) { choices.SetRuleOff(rule, off); });
  // A rule listed twice is one rule to the user's choices.
  for (int i = 0; i < rules.Count(); ++i) {
    if (rules.At(i) == rule) store_.RowChanged(i);
  }
}

void TFrmQuellox::TrustProgramsOfSelectedRecords() { ChooseForSelectedRecords(RecordChoice::TrustProgram); }

void TFrmQuellox::SwitchOffRulesOfSelectedRecords() { ChooseForSelectedRecords(RecordChoice::SwitchOffRule); }

void TFrmQuellox::ChooseForSelectedRecords(RecordChoice choice) {
  const std::vector<int> rows = view_.SelectedRows(MainList::lvBlockList);
  const bool trust = choice == RecordChoice::TrustProgram;
  // The programs to trust, or the keys of the rules to switch off.
  std::vector<std::string> names;
  // A record whose rule is listed no more: a key that matches nothing would switch off nothing.
  bool ruleGone = false;
  for (const int row : rows) {
    if (trust) {
      std::string program = engine_->Log().ProcessOfRow(row);
      if (IsProgramName(program)) names.push_back(std::move(program));
    } else if (std::string key = engine_->Log().RuleKeyOfRow(row); !key.empty()) {
      if (store_.Rules().FindKey(key) >= 0) {
        names.push_back(std::move(key));
      } else {
        ruleGone = true;
      }
    }
  }
  // One box for the lot: the rows that name one are taken all the same.
  if (names.empty()) {
    platform_.dialogs.Message(DialogOwner::Main, trust ? kMsgNoProgram : ruleGone ? kMsgRuleGone : kMsgNoRule);
    return;
  }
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
  if (ruleGone) platform_.dialogs.Message(DialogOwner::Main, kMsgSomeRulesGone);
}

int TFrmQuellox::RuleRowOfRecord(int row) const {
  const std::string key = engine_->Log().RuleKeyOfRow(row);
  return key.empty() ? -1 : store_.Rules().FindKey(key);
}

void TFrmQuellox::ShowRuleOfSelectedRecord() {
  const std::vector<int> rows = view_.SelectedRows(MainList::lvBlockList);
  if (rows.empty()) return;
  const int rule = RuleRowOfRecord(rows.front());
  if (rule < 0) {
    platform_.dialogs.Message(DialogOwner::Main, engine_->Log().RuleOfRow(rows.front()) ? kMsgRuleGone : kMsgNoRule);
    return;
  }
  view_.SelectPage(MainPage::tsMain);
  view_.SelectRow(MainList::lvData, rule);
}

void TFrmQuellox::ChangeChoices(const std::function<void(ProgramChoices&)>& change) {
  // The choice holds for this run; the user must know it will not outlive it.
  if (!choices_.Change(change)) errors_.Escaped("SaveProgramChoices", kMsgChoiceNotSaved);
}

void TFrmQuellox::ForgetDeletedRule(const TRuleInfo& rule) {
  // The same rule made again is a new rule of the user's, and is born switched on.
  const std::string key = RuleKey(rule);
  if (!choices_.Get().RulesOff.count(key) || store_.Rules().FindKey(key) >= 0) return;
  ChangeChoices([&key](ProgramChoices& choices) { choices.RulesOff.erase(key); });
}

void TFrmQuellox::CarryEditedRule(const TRuleInfo& before, const TRuleInfo& after) {
  const std::string from = RuleKey(before);
  const std::string to = RuleKey(after);
  if (from == to) return;
  // Still listed: the user had the rule twice, and the other one keeps what it had.
  const bool stillListed = store_.Rules().FindKey(from) >= 0;
  if (!stillListed) engine_->Log().RuleRenamed(from, to);
  if (choices_.Get().RulesOff.count(from)) {
    ChangeChoices([&](ProgramChoices& choices) {
      if (!stillListed) choices.RulesOff.erase(from);
      choices.RulesOff.insert(to);
    });
  }
  const RuleList& rules = store_.Rules();
  for (int i = 0; i < rules.Count(); ++i) {
    if (RuleKey(rules.At(i)) == to) store_.RowChanged(i);
  }
}

}  // namespace quellox
