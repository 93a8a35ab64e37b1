// Which controls of a form drag the form by its client area once that is switched on.
#pragma once

#include <string_view>

namespace quellox {

// className: the control's own kind name (exact, letter case included), e.g. "TLabel".
// A picture drags only when it has no click handler; descendants do not count.
bool MovesFormOnMouseDown(std::string_view className, bool hasClickHandler);

// The system command that starts moving a window with the mouse (SC_MOVE | HTCAPTION).
inline constexpr unsigned kScDragMove = 0xF012;

}  // namespace quellox
