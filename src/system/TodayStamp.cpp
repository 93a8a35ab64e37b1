/*
 * Packs a date into one integer whose order follows the calendar within a century.
 */
#include "system/TodayStamp.h"

namespace quellox {

int TodayStamp(const LocalTime& now) { return (now.Year % 100) * 10000 + now.Month * 100 + now.Day; }

}  // namespace quellox
