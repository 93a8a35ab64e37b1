#include "ui/ColumnFit.h"

#include <algorithm>
#include <numeric>

namespace quellox {

std::vector<int> FitColumnWidths(std::vector<int> widths, int room) {
  if (room <= 0 || widths.empty()) return widths;
  int total = std::accumulate(widths.begin(), widths.end(), 0);
  while (total > room) {
    // On a tie the first column is taken, so equal ones narrow in turn: 5 and 5 in a room of 8 end
    // as 4 and 4.
    const auto widest = std::max_element(widths.begin(), widths.end());
    if (*widest <= 1) break;
    --*widest;
    --total;
  }
  return widths;
}

}  // namespace quellox
