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
};

// The rule list's menu repeats its three tool buttons, with their hints as texts.
constexpr ListMenuItem kRuleMenu[] = {
    {"添加", &TFrmQuellox::btnNewItemClick, false, false},
    {"删除", &TFrmQuellox::btnDeleteItemClick, true, false},
    {"修改", &TFrmQuellox::btnModifyItemClick, true, true},
};

constexpr ListMenuItem kBlockMenu[] = {
    {"复制", &TFrmQuellox::CopyBlockRows, true, false},
};

}  // namespace

std::span<const ListBinding> ListBindings() { return kBindings; }

std::span<const ListMenuItem> ListMenu(MainList list) {
  switch (list) {
    case MainList::lvData:
      return kRuleMenu;
    case MainList::lvBlockList:
      return kBlockMenu;
  }
  return {};
}

}  // namespace quellox
