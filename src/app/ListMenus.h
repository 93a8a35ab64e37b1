// What the lists do beyond selecting and scrolling, as tables: which command a key, a
// double click or the context menu runs, and the items of each list's context menu.
// A new key or menu item is one row here; its command is a row of the command table
// (MainCommands.cpp), and what it can do for the selected rows is said by
// TFrmQuellox::Availability.
#pragma once

#include <optional>
#include <span>

#include "ports/MainView.h"

namespace quellox {

struct ListBinding {
  MainList List;
  ListGesture Gesture;
  MainCommand Command;
};

struct ListMenuItem {
  const char* Text;  // nullptr: a separator
  std::optional<MainCommand> Command;
  bool Default;  // what Enter or a double click on a row does
  // Shown instead of Text where the command's availability says so (启用 for a rule that is off).
  const char* OtherText;
};

std::span<const ListBinding> ListBindings();
std::span<const ListMenuItem> ListMenu(MainList list);

}  // namespace quellox
