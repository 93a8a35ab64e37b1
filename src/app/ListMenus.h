// What the two lists do beyond selecting and scrolling, as tables: which command a key,
// a double click or the context menu runs, and the items of each list's context menu.
// A new key or menu item is one row here and its command in TFrmQuellox.
#pragma once

#include <span>

#include "app/TFrmQuellox.h"
#include "ports/MainView.h"

namespace quellox {

using AppCommand = void (TFrmQuellox::*)();
// Asked while a menu is built, about the rows selected then.
using AppQuery = bool (TFrmQuellox::*)() const;

struct ListBinding {
  MainList List;
  ListGesture Gesture;
  AppCommand Command;
};

struct ListMenuItem {
  const char* Text;  // nullptr: a separator
  AppCommand Command;
  bool NeedsSelection;  // greyed while no row is selected
  bool Default;         // what Enter or a double click on a row does
  AppQuery Applies;     // greyed while it says no; nullptr: whenever a row is selected
  // Shown instead of Text while UseOtherText says yes (启用 for a rule that is off).
  const char* OtherText;
  AppQuery UseOtherText;
};

std::span<const ListBinding> ListBindings();
std::span<const ListMenuItem> ListMenu(MainList list);

}  // namespace quellox
