// The column widths of a report list, which must all fit its width: a horizontal scroll
// bar hides the last columns from a user who never thinks to scroll sideways.
#pragma once

#include <vector>

namespace quellox {

// widths as designed when they fit in room; otherwise the widest columns give up a pixel
// at a time until they do, so the free-text columns narrow before the ones holding a word
// or a number. A column keeps at least one pixel; a room of 0 or less (a list not sized
// yet) changes nothing.
std::vector<int> FitColumnWidths(std::vector<int> widths, int room);

}  // namespace quellox
