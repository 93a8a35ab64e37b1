/*
 * Decides from a control's class name whether a mouse press on it moves the form.
 */
#include "ui/DragRules.h"

#include <array>

namespace quellox {

bool MovesFormOnMouseDown(std::string_view className, bool hasClickHandler) {
  // Settled here, so the click handler matters for no other kind.
  if (className == "TImage") return !hasClickHandler;
  static constexpr std::array<std::string_view, 3> kAlways = {"TPanel", "TGroupBox", "TLabel"};
  for (std::string_view kind : kAlways) {
    if (className == kind) return true;
  }
  return false;
}

}  // namespace quellox
