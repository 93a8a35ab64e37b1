#include "app/ListMenus.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/BlockingEngine.h"
#include "app/TFrmQuellox.h"
#include "engine/RulePolicy.h"

namespace quellox {

namespace {

using enum MainCommand;

constexpr ListBinding kBindings[] = {
    {MainList::lvData, ListGesture::InsertKey, btnNewItemClick},
    {MainList::lvData, ListGesture::DeleteKey, btnDeleteItemClick},
    {MainList::lvData, ListGesture::EnterKey, btnModifyItemClick},
    {MainList::lvData, ListGesture::DoubleClick, btnModifyItemClick},
    {MainList::lvData, ListGesture::ContextMenu, lvDataContextPopup},
    {MainList::lvBlockList, ListGesture::CopyKey, CopyBlockRows},
    {MainList::lvBlockList, ListGesture::ContextMenu, lvBlockListContextPopup},
    {MainList::lvPrograms, ListGesture::DeleteKey, btnRemoveProgramClick},
    {MainList::lvPrograms, ListGesture::ContextMenu, lvProgramsContextPopup},
};

// The rule list's menu repeats its three tool buttons, with their hints as texts, then
// switches the selected rule off or on.
constexpr ListMenuItem kRuleMenu[] = {
    {"添加", btnNewItemClick, false, nullptr},   {"删除", btnDeleteItemClick, false, nullptr},
    {"修改", btnModifyItemClick, true, nullptr}, {nullptr, std::nullopt, false, nullptr},
    {"停用", btnRuleOnOffClick, false, "启用"},
};

// A wrong block is undone from its record: the program, the rule, or a look at the rule.
constexpr ListMenuItem kBlockMenu[] = {
    {"复制", CopyBlockRows, false, nullptr},
    {nullptr, std::nullopt, false, nullptr},
    {"不再拦截此程序", TrustProgramsOfSelectedRecords, false, nullptr},
    {"停用拦截它的规则", SwitchOffRulesOfSelectedRecords, false, nullptr},
    {"在规则列表中显示该规则", ShowRuleOfSelectedRecord, false, nullptr},
};

// The programs page's list repeats its remove button.
constexpr ListMenuItem kProgramMenu[] = {
    {"移除", btnRemoveProgramClick, true, nullptr},
};

}  // namespace

std::span<const ListBinding> ListBindings() { return kBindings; }

std::span<const ListMenuItem> ListMenu(MainList list) {
  switch (list) {
    case MainList::lvData:
      return kRuleMenu;
    case MainList::lvBlockList:
      return kBlockMenu;
    case MainList::lvPrograms:
      return kProgramMenu;
  }
  return {};
}

void TFrmQuellox::OnListInput(MainList list, ListGesture gesture) {
  for (const ListBinding& binding : ListBindings()) {
    if (binding.List == list && binding.Gesture == gesture) {
      Command(binding.Command);
      return;
    }
  }
}

void TFrmQuellox::lvDataContextPopup() { RunListMenu(MainList::lvData); }
void TFrmQuellox::lvBlockListContextPopup() { RunListMenu(MainList::lvBlockList); }
void TFrmQuellox::lvProgramsContextPopup() { RunListMenu(MainList::lvPrograms); }

TFrmQuellox::CommandState TFrmQuellox::Availability(MainCommand command, const std::vector<int>& rows) const {
  const bool any = !rows.empty();
  const auto anyRow = [&rows](auto&& applies) { return std::any_of(rows.begin(), rows.end(), applies); };
  switch (command) {
    case MainCommand::btnDeleteItemClick:
    case MainCommand::btnModifyItemClick:
    case MainCommand::CopyBlockRows:
    case MainCommand::btnRemoveProgramClick:
      return {any};
    case MainCommand::btnRuleOnOffClick:
      return {any, any && store_.Rules().IsValidIndex(rows.front()) &&
                       choices_.Get().IsOff(store_.Rules().At(rows.front()))};
    case MainCommand::TrustProgramsOfSelectedRecords:
      return {anyRow([this](int row) {
        const std::string program = engine_->Log().ProcessOfRow(row);
        return IsProgramName(program) && !choices_.Get().IsTrusted(program);
      })};
    case MainCommand::SwitchOffRulesOfSelectedRecords:
      return {anyRow([this](int row) {
        const std::string key = engine_->Log().RuleKeyOfRow(row);
        return !key.empty() && !choices_.Get().RulesOff.count(key);
      })};
    case MainCommand::ShowRuleOfSelectedRecord:
      return {any && RuleRowOfRecord(rows.front()) >= 0};
    default:
      return {true};
  }
}

void TFrmQuellox::RunListMenu(MainList list) {
  const std::span<const ListMenuItem> items = ListMenu(list);
  // Read once: every item is asked about the same rows.
  const std::vector<int> rows = view_.SelectedRows(list);
  std::vector<MenuEntry> entries;
  for (const ListMenuItem& item : items) {
    if (!item.Text || !item.Command) {
      entries.push_back({"", false, false});
      continue;
    }
    const CommandState state = Availability(*item.Command, rows);
    entries.push_back({state.OtherText && item.OtherText ? item.OtherText : item.Text, state.Enabled, item.Default});
  }
  const int chosen = view_.TrackListMenu(list, entries);
  if (chosen < 0 || chosen >= static_cast<int>(items.size()) || !entries[static_cast<size_t>(chosen)].Enabled) return;
  const std::optional<MainCommand> command = items[static_cast<size_t>(chosen)].Command;
  if (Ending() || !command) return;
  // A command that waits while this menu's command runs goes after it.
  Command(*command);
}

void TFrmQuellox::CopyBlockRows() {
  // Number, caption, process name and time, as the list shows them.
  constexpr int kColumns = 4;
  const std::vector<int> rows = view_.SelectedRows(MainList::lvBlockList);
  if (rows.empty()) return;
  std::string text;
  std::string cell;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += "\r\n";
    for (int column = 0; column < kColumns; ++column) {
      if (column > 0) text += '\t';
      cell.clear();
      engine_->Log().CellText(rows[i], column, cell);
      // A caption may hold a tab or a line break; pasted, it must not split its row.
      for (const char c : cell) text += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
    }
  }
  view_.SetClipboardText(text);
}

void TFrmQuellox::OnPageShown(MainPage page) {
  // The newest records are the ones a user looks for.
  if (page == MainPage::tsHistory && engine_->Log().RowCount() > 0) {
    view_.ShowRow(MainList::lvBlockList, engine_->Log().RowCount() - 1);
  }
}

}  // namespace quellox
