#include "app/ListMenus.h"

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

}  // namespace quellox
