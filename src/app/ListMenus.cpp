#include "app/ListMenus.h"

#include <string>
#include <vector>

#include "app/BlockingEngine.h"

namespace quellox {

namespace {

constexpr ListBinding kBindings[] = {
    {MainList::lvData, ListGesture::InsertKey, &TFrmQuellox::btnNewItemClick},
    {MainList::lvData, ListGesture::DeleteKey, &TFrmQuellox::btnDeleteItemClick},
    {MainList::lvData, ListGesture::EnterKey, &TFrmQuellox::btnModifyItemClick},
    {MainList::lvData, ListGesture::DoubleClick, &TFrmQuellox::btnModifyItemClick},
    {MainList::lvData, ListGesture::ContextMenu, &TFrmQuellox::lvDataContextPopup},
    {MainList::lvBlockList, ListGesture::CopyKey, &TFrmQuellox::CopyBlockRows},
    {MainList::lvBlockList, ListGesture::ContextMenu, &TFrmQuellox::lvBlockListContextPopup},
    {MainList::lvPrograms, ListGesture::DeleteKey, &TFrmQuellox::btnRemoveProgramClick},
    {MainList::lvPrograms, ListGesture::ContextMenu, &TFrmQuellox::lvProgramsContextPopup},
};

// The rule list's menu repeats its three tool buttons, with their hints as texts, then
// switches the selected rule off or on.
constexpr ListMenuItem kRuleMenu[] = {
    {"添加", &TFrmQuellox::btnNewItemClick, false, false, nullptr, nullptr, nullptr},
    {"删除", &TFrmQuellox::btnDeleteItemClick, true, false, nullptr, nullptr, nullptr},
    {"修改", &TFrmQuellox::btnModifyItemClick, true, true, nullptr, nullptr, nullptr},
    {nullptr, nullptr, false, false, nullptr, nullptr, nullptr},
    {"停用", &TFrmQuellox::btnRuleOnOffClick, true, false, nullptr, "启用", &TFrmQuellox::SelectedRuleOff},
};

// A wrong block is undone from its record: the program, the rule, or a look at the rule.
constexpr ListMenuItem kBlockMenu[] = {
    {"复制", &TFrmQuellox::CopyBlockRows, true, false, nullptr, nullptr, nullptr},
    {nullptr, nullptr, false, false, nullptr, nullptr, nullptr},
    {"不再拦截此程序", &TFrmQuellox::TrustProgramsOfSelectedRecords, true, false,
     &TFrmQuellox::SelectedRecordsHaveProgramToTrust, nullptr, nullptr},
    {"停用拦截它的规则", &TFrmQuellox::SwitchOffRulesOfSelectedRecords, true, false,
     &TFrmQuellox::SelectedRecordsHaveRuleToSwitchOff, nullptr, nullptr},
    {"在规则列表中显示该规则", &TFrmQuellox::ShowRuleOfSelectedRecord, true, false,
     &TFrmQuellox::SelectedRecordsRuleIsListed, nullptr, nullptr},
};

// The programs page's list repeats its remove button.
constexpr ListMenuItem kProgramMenu[] = {
    {"移除", &TFrmQuellox::btnRemoveProgramClick, true, true, nullptr, nullptr, nullptr},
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
      (this->*binding.Command)();
      return;
    }
  }
}

void TFrmQuellox::lvDataContextPopup() {
  RunCommand([this] { RunListMenu(MainList::lvData); });
}

void TFrmQuellox::lvBlockListContextPopup() {
  RunCommand([this] { RunListMenu(MainList::lvBlockList); });
}

void TFrmQuellox::RunListMenu(MainList list) {
  const std::span<const ListMenuItem> items = ListMenu(list);
  const bool selected = !view_.SelectedRows(list).empty();
  std::vector<MenuEntry> entries;
  for (const ListMenuItem& item : items) {
    if (!item.Text) {
      entries.push_back({"", false, false});
      continue;
    }
    const bool applies = selected ? !item.Applies || (this->*item.Applies)() : !item.NeedsSelection;
    const bool other = selected && item.UseOtherText && (this->*item.UseOtherText)();
    entries.push_back({other ? item.OtherText : item.Text, applies, item.Default});
  }
  const int chosen = view_.TrackListMenu(list, entries);
  if (chosen < 0 || chosen >= static_cast<int>(items.size()) || !entries[static_cast<size_t>(chosen)].Enabled) return;
  if (Ending() || !items[static_cast<size_t>(chosen)].Command) return;
  // A command that waits while this menu's command runs goes after it.
  (this->*items[static_cast<size_t>(chosen)].Command)();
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
      engine_->Log.CellText(rows[i], column, cell);
      // A caption may hold a tab or a line break; pasted, it must not split its row.
      for (const char c : cell) text += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
    }
  }
  view_.SetClipboardText(text);
}

void TFrmQuellox::OnPageShown(MainPage page) {
  // The newest records are the ones a user looks for.
  if (page == MainPage::tsHistory && engine_->Log.RowCount() > 0) {
    view_.ShowRow(MainList::lvBlockList, engine_->Log.RowCount() - 1);
  }
}

}  // namespace quellox
